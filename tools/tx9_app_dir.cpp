/*
 * Hands --app-dir, if given, and the running program's folder to the shared application-folder
 * rule.
 */
#include "tx9_command.h"

#include "app_folder/app_folder.h"
#include "cli/option_reader.h"

namespace tx9 {

std::string applicationFolder(const cli::Arguments& args) {
    return app::recorderApplicationFolder(args.value("app-dir"), app::runningProgramFolder());
}

} // namespace tx9
