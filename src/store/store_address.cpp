/*
 * Checks a store address with libpq's own parser before anything connects, and keeps the text
 * unchanged only if it parses and carries no password.
 */
#include "store/store_address.h"

#include <libpq-fe.h>

#include <memory>
#include <utility>

namespace store {

StoreAddress::StoreAddress(std::string text) : m_text(std::move(text)) {
    if (m_text.empty())
        throw StoreError("the store's address is empty");
    char* error = nullptr;
    // The parser fills in only what the text itself sets, not environment defaults, so a
    // PGPASSWORD in use does not trip the check below. "host=lab password=x" is refused, while an
    // empty "password=" passes.
    const std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(m_text.c_str(), &error), &PQconninfoFree);
    if (!options) {
        std::string reason = error != nullptr ? error : "out of memory";
        PQfreemem(error);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' '))
            reason.pop_back();
        throw StoreError("the store's address cannot be read: " + reason);
    }
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option) {
        if (std::string(option->keyword) == "password" && option->val != nullptr &&
            option->val[0] != '\0')
            throw StoreError("the store's address holds a password: give it in ~/.pgpass or in "
                             "the PGPASSWORD environment instead, never in the address");
    }
}

} // namespace store
