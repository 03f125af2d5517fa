#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tx9test {

// A PostgreSQL server of its own for the tests: a new cluster (initdb) in a temporary folder,
// listening only on a socket in that folder, started and stopped with pg_ctl, and removed with
// the folder at the end. The server runs as an unprivileged user: as the test's own user, or as
// "nobody" when the test runs as root (PostgreSQL refuses to run as root).
//
// PostgresServer::start() gives no server, with the reason, where none can be started (no
// PostgreSQL installed): the tests then skip with that reason.
class PostgresServer {
public:
    static std::unique_ptr<PostgresServer> start(std::string& whyNot) {
        const std::filesystem::path bin = serverBin();
        if (bin.empty()) {
            whyNot = "no PostgreSQL server is installed (initdb and pg_ctl of Debian's postgresql "
                     "package under /usr/lib/postgresql)";
            return nullptr;
        }
        std::unique_ptr<PostgresServer> server(new PostgresServer(bin));
        if (!server->init(whyNot) || !server->startServer(whyNot))
            return nullptr;
        return server;
    }

    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;
    PostgresServer(PostgresServer&&) = delete;
    PostgresServer& operator=(PostgresServer&&) = delete;

    ~PostgresServer() {
        if (m_running)
            stop();
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }

    // A connection string to the database `database` as the server's superuser "tx9".
    std::string address(const std::string& database = "postgres") const {
        return "host=" + socketDir().string() + " port=" + std::to_string(kPort) +
               " user=tx9 dbname=" + database;
    }

    // Stops the server at once (as a power cut or a killed server would), or starts it again.
    void stop() {
        run({(m_bin / "pg_ctl").string(), "-D", dataDir().string(), "-m", "immediate", "-w",
             "stop"});
        m_running = false;
    }
    bool restart() {
        std::string ignored;
        return startServer(ignored);
    }

private:
    static constexpr int kPort = 55432;

    explicit PostgresServer(std::filesystem::path bin) : m_bin(std::move(bin)) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tx9-postgres-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        m_dir = pattern;
        if (::geteuid() == 0 && ::chown(m_dir.c_str(), kNobody, kNobody) != 0)
            throw std::runtime_error("cannot give the server's folder to nobody");
    }

    static constexpr uid_t kNobody = 65534;

    static std::filesystem::path serverBin() {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
            if (std::filesystem::exists(entry.path() / "bin" / "initdb") &&
                std::filesystem::exists(entry.path() / "bin" / "pg_ctl"))
                found.push_back(entry.path() / "bin");
        }
        if (found.empty())
            return {};
        std::sort(found.begin(), found.end());
        return found.back();
    }

    std::filesystem::path dataDir() const { return m_dir / "data"; }
    std::filesystem::path socketDir() const { return m_dir; }

    // Runs a server program (as nobody when this is root) and waits for it; true on success.
    bool run(std::vector<std::string> argv) const {
        if (::geteuid() == 0) {
            argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534",
                                       "--clear-groups", "--"});
        }
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            if (::chdir(m_dir.c_str()) != 0)
                ::_exit(126);
            std::vector<char*> args;
            for (std::string& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            const std::string log = (m_dir / "server.log").string();
            std::freopen("/dev/null", "r", stdin);
            std::freopen(log.c_str(), "a", stdout);
            std::freopen(log.c_str(), "a", stderr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The last lines of a log, for a reason (the folder is removed with the server).
    static std::string tail(const std::filesystem::path& log) {
        std::ifstream in(log);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (text.size() > 600)
            text.erase(0, text.size() - 600);
        return text;
    }

    bool init(std::string& whyNot) {
        if (!run({(m_bin / "initdb").string(), "-D", dataDir().string(), "-U", "tx9", "-A",
                  "trust", "-E", "UTF8", "--no-sync"})) {
            whyNot = "initdb failed: " + tail(m_dir / "server.log");
            return false;
        }
        return true;
    }

    bool startServer(std::string& whyNot) {
        const std::string options = "-c listen_addresses='' -k " + socketDir().string() +
                                    " -p " + std::to_string(kPort) + " -c fsync=off";
        if (!run({(m_bin / "pg_ctl").string(), "-D", dataDir().string(), "-o", options, "-l",
                  (m_dir / "postgres.log").string(), "-w", "start"})) {
            whyNot = "pg_ctl could not start the server: " + tail(m_dir / "server.log") +
                     tail(m_dir / "postgres.log");
            return false;
        }
        m_running = true;
        return true;
    }

    std::filesystem::path m_bin;
    std::filesystem::path m_dir;
    bool m_running = false;
};

} // namespace tx9test
