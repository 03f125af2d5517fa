#include "app/application.h"

#include "app/provisioning.h"
#include "catalogue/catalogue.h"
#include "run/path_in_folder.h"
#include "version/version.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

namespace app {

Application::Application(window::Window& window, Platform& platform, BackendFactory makeBackend,
                         std::ostream& errors)
    : m_window(window), m_platform(platform), m_makeBackend(std::move(makeBackend)),
      m_errors(errors) {}

Application::~Application() = default;

run::RunFiles& Application::runFiles() {
    if (!m_station)
        throw std::logic_error("the run files exist once the serial form is loaded");
    return m_station->files();
}

bool Application::Form_Load() {
    try {
        const std::string folder = m_platform.applicationFolder();
        const std::string fallback = m_platform.companionFallbackFolder();
        std::string rcs = run::pathInFolder(folder, kRcsName);
        std::string rta = run::pathInFolder(folder, kRtaName);
        // A missing companion file shows its message and ends the program; RTA.dat is looked
        // for only once RCS.dat is there. The message box is the system's own and names no
        // folder, so the error stream says where the file was looked for.
        auto present = [&](std::string& path, const char* name, const char* missingMessage) {
            if (m_platform.fileExists(path))
                return true;
            std::error_code relative;
            std::string lookedIn = std::filesystem::absolute(folder, relative).string();
            if (!fallback.empty() && fallback != folder) {
                const std::string beside = run::pathInFolder(fallback, name);
                if (m_platform.fileExists(beside)) {
                    path = beside;
                    return true;
                }
                lookedIn += " and in " + fallback;
            }
            m_errors << "start-up: the companion file " << name << " is missing: looked for it in "
                     << lookedIn << '\n';
            m_errors.flush();
            m_platform.messageBox(missingMessage, kMessageTitle, kMessageBoxCritical);
            endProgram(1);
            return false;
        };
        if (!present(rcs, kRcsName, kRcsMissingMessage) ||
            !present(rta, kRtaName, kRtaMissingMessage))
            return false;
        provisionComponents(m_platform, rcs, rta);
        loadSerialForm();
        m_station->fillAndApply();
        return true;
    } catch (const std::exception& e) {
        reportFailure(e.what());
        return false;
    }
}

void Application::loadSerialForm() {
    m_station = std::make_unique<run::RunStation>(m_window, m_makeBackend(),
                                                  m_platform.applicationFolder(), m_errors);
    // The failure notice first: at a Start it only takes the old reason off the tool tip, and so
    // a Start that the lock refuses has its reason shown and logged too. Then the folder's lock,
    // before anything else looks at a Start.
    m_notice = std::make_unique<FailureNotice>(m_platform.applicationFolder(), m_showReason);
    m_station->addObserver(*m_notice);
    m_keeper = std::make_unique<run::RunKeeper>(m_platform.applicationFolder(), m_archiving,
                                                version::kProject, m_errors);
    m_keeper->setKeptHandler(
        [catalogued = catalogue::keptRunRecorder(m_platform.applicationFolder(), m_errors),
         this](const std::filesystem::path& runDir) {
            if (m_onKept)
                m_onKept(runDir);
            catalogued(runDir);
        });
    m_station->addObserver(*m_keeper);
    if (m_portTrace)
        m_station->port().setTrace(m_portTrace);
    m_window.setListClickHandler([this](window::ListId list) { listClick(list); });
}

// The list handlers trap nothing: a choice that the port refuses while open (a reopen that
// fails) ends the program, as an untrapped failure does. Lists are disabled during a run, so
// this is reached only when the port was opened some other way.
void Application::listClick(window::ListId list) {
    if (m_ended || !m_station)
        return;
    try {
        if (list == window::ListId::Combo1)
            m_station->portSelection().Combo1_Click();
        else
            m_station->portSelection().Combo2_Click();
    } catch (const std::exception& e) {
        reportFailure(e.what());
    }
}

void Application::Form_Unload() {
    if (m_ended)
        return;
    endProgram(0);
}

void Application::Command1_Click() {
    if (m_ended || !m_station)
        return;
    m_station->Command1_Click();
}

void Application::reportFailure(const std::string& reason) {
    m_errors << "Kavra TX9 Data: " << reason << '\n';
    m_errors.flush();
    m_platform.messageBox(reason, kMessageTitle, kMessageBoxCritical);
    endProgram(1);
}

// Ending the program closes the port and every file that is still open: the run log of a run
// in progress keeps the records written so far.
void Application::endProgram(int status) {
    m_ended = true;
    if (m_station)
        m_station->unload();
    m_platform.endProgram(status);
}

} // namespace app
