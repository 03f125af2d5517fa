#pragma once

#include <stdexcept>
#include <string>

namespace store {

// A failure of the shared store: the address refused, the server unreachable or refusing, a run
// that cannot be sent or taken; the message says which and why (the server's own words).
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A run the store cannot take whatever the server's state: its files cannot be read, it names no
// identity, or the store holds another run log under its identity. Sending it again would fail
// the same way.
class RunRefused : public StoreError {
public:
    using StoreError::StoreError;
};

// The address of a shared store, as given with --store: a PostgreSQL connection URI
// ("postgresql://user@host:5432/dyno") or keyword string ("host=lab user=bench dbname=dyno").
// An address holding a password is refused (StoreError): the password comes from PostgreSQL's
// own ~/.pgpass or the PGPASSWORD environment, never from a command line or a saved setting.
// TLS is used as the server offers it (libpq's sslmode "prefer") unless the address says
// otherwise.
class StoreAddress {
public:
    explicit StoreAddress(std::string text);

    // The address as given (it holds no password), to connect with and to remember.
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace store
