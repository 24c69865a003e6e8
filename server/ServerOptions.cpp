#include "server/ServerOptions.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "transport/Errors.h"

namespace velmora::server {

namespace {

long number(const char* option, const char* text, long low, long high) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < low || v > high)
        throw VelmoraError(
            formatText("%s takes a number from %ld to %ld, not '%s'", option, low, high, text));
    return v;
}

// Seconds, fractions allowed (tests use short limits), as milliseconds.
std::chrono::milliseconds seconds(const char* option, const char* text, double low, double high) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (!*text || *end || !std::isfinite(v) || v < low || v > high)
        throw VelmoraError(formatText("%s takes seconds from %g to %g, not '%s'", option, low, high, text));
    return std::chrono::milliseconds(static_cast<int64_t>(std::llround(v * 1000)));
}

constexpr double kDay = 24 * 3600;

// A span with its unit: 90s, 30m, 6h, 1d (fractions allowed).
// The value of an option that takes one of a few words; refused naming them all.
template <typename T>
T oneOf(const char* option, const char* text, std::initializer_list<std::pair<const char*, T>> choices) {
    std::string names;
    size_t i = 0;
    for (const auto& [name, value] : choices) {
        if (!std::strcmp(text, name)) return value;
        names += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string(name);
        ++i;
    }
    throw VelmoraError(formatText("%s takes %s, not '%s'", option, names.c_str(), text));
}

std::chrono::milliseconds span(const char* option, const char* text) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    double unit = 0;
    if (end && end != text && end[0] && !end[1]) {
        switch (*end) {
            case 's':
                unit = 1;
                break;
            case 'm':
                unit = 60;
                break;
            case 'h':
                unit = 3600;
                break;
            case 'd':
                unit = kDay;
                break;
            default:
                break;
        }
    }
    double seconds = v * unit;
    if (unit == 0 || !std::isfinite(seconds) || seconds < 0.1 || seconds > 366 * kDay)
        throw VelmoraError(formatText("%s takes a time such as 90s, 30m, 6h or 1d, not '%s'", option, text));
    return std::chrono::milliseconds(static_cast<int64_t>(std::llround(seconds * 1000)));
}

// Dotted IPv4 addresses, separated by commas (blanks allowed).
std::vector<std::string> addressList(const char* option, const char* text) {
    std::vector<std::string> out;
    std::string list = text;
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = std::min(list.find(',', at), list.size());
        std::string item = list.substr(at, end - at);
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        in_addr parsed{};
        if (item.empty() || inet_pton(AF_INET, item.c_str(), &parsed) != 1)
            throw VelmoraError(formatText("%s takes IPv4 addresses, not '%s'", option, item.c_str()));
        out.push_back(item);
        at = end + 1;
    }
    return out;
}

}  // namespace

const char* serverUsage() {
    return "usage: velmora-server [options]\n"
           "       velmora-server user add NAME [--role admin|approver|operator] [--db PATH]\n"
           "       velmora-server user passwd|del NAME [--db PATH]\n"
           "       velmora-server user role NAME admin|approver|operator [--db PATH]\n"
           "       velmora-server user rights NAME RIGHT[,RIGHT...]|preset [--db PATH]\n"
           "       velmora-server user disable|enable NAME [--db PATH]\n"
           "       velmora-server user list [--db PATH]\n"
           "       velmora-server audit verify [--db PATH]\n"
           "       velmora-server audit export --before YYYY-MM-DD [--prune] [--db PATH] > FILE.csv\n"
           "       velmora-server cert create [--days N] [--name HOST]... [--cert FILE --key FILE]\n"
           "       velmora-server cert show [--cert FILE]\n"
           "       velmora-server backup [--db PATH|URI] [--to FILE|DIR]\n"
           "       velmora-server verify FILE\n"
           "       velmora-server restore FILE --db PATH|URI [--no-keep]\n"
           "       velmora-server copy --from PATH|URI --to PATH|URI\n"
           "  --port N              TCP port to listen on (default 211; 0 picks a free one)\n"
           "  --listen ADDRESS      IPv4 address to listen on (default 0.0.0.0, every address)\n"
           "  --db PATH|URI         SQLite database file (default velmora.db), or a PostgreSQL URI\n"
           "                        (postgresql://user:password@host:port/dbname); a new database gets the "
           "schema\n"
           "  --reader-db URI       PostgreSQL: where command texts run, as the read-only role\n"
           "                        (default: the --db URI with the user velmora_reader)\n"
           "  --durability full|normal  full (default): an apply is acknowledged once it would survive a\n"
           "                        power cut; normal: faster, the last applies may be lost in a power cut\n"
           "  --init-demo           when the database is new (a file not there yet, an empty PostgreSQL\n"
           "                        database), fill it with demo data\n"
           "  --init-only           create the database (or bring it up to date) and exit; the packages'\n"
           "                        set-up uses it\n"
           "  --max-connections N   clients served at once (default 100); at most a quarter of them\n"
           "                        may be connections that have not logged in yet: when those are\n"
           "                        full, the oldest of them is closed to make room for a new one\n"
           "  --max-connections-per-user N  logged-in connections one user may have (default 10)\n"
           "  --admin-connections N connections only administrators may log in on (default a tenth of\n"
           "                        --max-connections, at least 1)\n"
           "  --max-login-connections-per-address N  connections not logged in yet from one address\n"
           "                        (default 8)\n"
           "  --max-login-block-kb N  the largest block a connection may send before it has logged in\n"
           "                        (default 64); such blocks have memory of their own, apart from\n"
           "                        --max-buffer-mb\n"
           "  --login-db-connections N  database connections shared by the login's statements; a\n"
           "                        connection opens its own only once logged in (default 4)\n"
           "  --trusted-proxy ADDRESS[,ADDRESS...]  a load balancer that sends a PROXY protocol v2\n"
           "                        header with the client's address (required from it, refused from\n"
           "                        anyone else); repeatable\n"
           "  --login-timeout S     close a connection not logged in after S seconds (default 30)\n"
           "  --idle-timeout S      close a logged-in connection idle for S seconds (default 28800)\n"
           "  --max-failed-logins N close a connection after N failed logins (default 5)\n"
           "  --resume-timeout S    how long a client whose connection was lost may log in again\n"
           "                        without its password (default 600; 0: never)\n"
           "  --query-timeout S     stop a command text running longer than S seconds (default 30)\n"
           "  --max-result-mb N     refuse a result larger than N MB (default 256)\n"
           "  --max-buffer-mb N     memory for blocks still arriving, all connections together (default "
           "512)\n"
           "  --stall-timeout S     close a connection whose block stops arriving for S seconds (default "
           "60)\n"
           "  --max-objects N       server objects one connection may have created at once (default 1024)\n"
           "  --allow-own-approval  a user may approve (审核) the orders the user made; by default the\n"
           "                        maker and the approver are two people\n"
           "  --tls off|allow|require  encryption: off serves plain connections only, allow serves both,\n"
           "                        require refuses plain ones (default: require with --tls-cert, else off)\n"
           "  --tls-cert FILE       the server's certificate (PEM, with any intermediate certificates)\n"
           "  --tls-key FILE        its private key (PEM); the server refuses a key others may read\n"
           "  --tls-min-version 1.2|1.3  the oldest TLS version served (default 1.3)\n"
           "  --backup-dir DIR      the server backs its database up into DIR while it runs (default: no\n"
           "                        backups); the client's 数据备份 takes one there at once\n"
           "  --backup-every TIME   time between the server's backups: 90s, 30m, 6h, 1d (default 24h)\n"
           "  --backup-keep N       backups kept in --backup-dir; the oldest go once a new one has\n"
           "                        verified (default 14)\n"
           "  --config FILE         read options from FILE, one 'name = value' per line (the options\n"
           "                        above without their dashes); the command line's own options win\n"
           "  --version             the program's version\n"
           "  --help                this text\n"
           "The user commands read the password from standard input (without echo on a terminal).\n"
           "A user added without --role is an operator, the first user of a database an administrator.\n"
           "A role gives its preset rights; 'user rights' adjusts them (approve, maintain_master_data,\n"
           "delete_orders, manage_users, view_reports, view_audit) and 'preset' gives the role's back.\n"
           "'audit verify' checks the audit trail's chain of hashes and names the first broken link;\n"
           "'audit export' writes the rows before the date as CSV, and with --prune then removes them.\n"
           "'cert create' makes a self-signed certificate and its private key (P-256; default --days 825,\n"
           "names this host and localhost, files --tls-cert and --tls-key or velmora-cert.pem and\n"
           "velmora-key.pem) and prints its SHA-256 fingerprint; 'cert show' describes the certificate.\n"
           "'backup' writes a consistent backup while the server serves (--to: a file, or a folder for a\n"
           "file named after the time; default --backup-dir, else here); 'verify' checks a backup file and\n"
           "lists its tables; 'restore' refuses while a server serves the database, keeps the database it\n"
           "replaces as DB.before-restore-TIME unless --no-keep, and fills only an empty PostgreSQL\n"
           "database; 'copy' moves a database between SQLite and PostgreSQL into a new one and compares\n"
           "every table afterwards.\n"
           "Prints 'listening on ADDRESS:PORT' once it accepts connections; stops on SIGINT or SIGTERM.\n";
}

ServerOptions parseServerOptions(int argc, char** argv) {
    ServerOptions o;
    int first = 1;
    // A command's words run up to its first option.
    for (auto [word, command] :
         {std::pair{"user", &o.userCommand}, std::pair{"audit", &o.auditCommand},
          std::pair{"cert", &o.certCommand}, std::pair{"backup", &o.backupCommand},
          std::pair{"verify", &o.backupCommand}, std::pair{"restore", &o.backupCommand},
          std::pair{"copy", &o.backupCommand}}) {
        if (argc <= 1 || std::strcmp(argv[1], word) != 0) continue;
        command->emplace_back(word);
        for (first = 2; first < argc && std::strncmp(argv[first], "--", 2) != 0; ++first)
            command->emplace_back(argv[first]);
    }
    for (int i = first; i < argc; ++i) {
        const char* arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) throw VelmoraError(formatText("%s needs a value", arg));
            return argv[++i];
        };
        if (!std::strcmp(arg, "--port")) {
            o.port = static_cast<uint16_t>(number(arg, value(), 0, 65535));
        } else if (!std::strcmp(arg, "--listen")) {
            o.listen = value();
        } else if (!std::strcmp(arg, "--db")) {
            o.database = value();
        } else if (!std::strcmp(arg, "--reader-db")) {
            o.readerDatabase = value();
        } else if (!std::strcmp(arg, "--durability")) {
            o.durability =
                oneOf<Durability>(arg, value(), {{"full", Durability::Full}, {"normal", Durability::Normal}});
        } else if (!std::strcmp(arg, "--init-demo")) {
            o.initDemo = true;
        } else if (!std::strcmp(arg, "--init-only")) {
            o.initOnly = true;
        } else if (!std::strcmp(arg, "--max-connections")) {
            o.maxConnections = static_cast<int>(number(arg, value(), 1, 10000));
        } else if (!std::strcmp(arg, "--max-connections-per-user")) {
            o.maxConnectionsPerUser = static_cast<int>(number(arg, value(), 1, 10000));
        } else if (!std::strcmp(arg, "--admin-connections")) {
            o.administratorConnections = static_cast<int>(number(arg, value(), 0, 10000));
        } else if (!std::strcmp(arg, "--max-login-connections-per-address")) {
            o.maxLoginConnectionsPerAddress = static_cast<int>(number(arg, value(), 1, 10000));
        } else if (!std::strcmp(arg, "--max-login-block-kb")) {
            o.maxLoginBlockBytes = static_cast<size_t>(number(arg, value(), 1, 1 << 20)) << 10;
        } else if (!std::strcmp(arg, "--login-db-connections")) {
            o.loginDbConnections = static_cast<int>(number(arg, value(), 1, 1000));
        } else if (!std::strcmp(arg, "--trusted-proxy")) {
            for (std::string& address : addressList(arg, value()))
                o.trustedProxies.push_back(std::move(address));
        } else if (!std::strcmp(arg, "--role")) {
            o.userRole = value();
        } else if (!std::strcmp(arg, "--before")) {
            o.auditBefore = value();
        } else if (!std::strcmp(arg, "--prune")) {
            o.auditPrune = true;
        } else if (!std::strcmp(arg, "--login-timeout")) {
            o.session.loginTimeout = seconds(arg, value(), 0.1, kDay);
        } else if (!std::strcmp(arg, "--idle-timeout")) {
            o.session.idleTimeout = seconds(arg, value(), 0.1, 30 * kDay);
        } else if (!std::strcmp(arg, "--resume-timeout")) {
            o.session.resumeTimeout =
                std::chrono::duration_cast<std::chrono::seconds>(seconds(arg, value(), 0, kDay));
        } else if (!std::strcmp(arg, "--max-failed-logins")) {
            o.session.maxFailedLogins = static_cast<int>(number(arg, value(), 1, 1000));
        } else if (!std::strcmp(arg, "--query-timeout")) {
            o.query.timeout = seconds(arg, value(), 0.1, kDay);
        } else if (!std::strcmp(arg, "--max-result-mb")) {
            o.query.maxResultBytes = static_cast<size_t>(number(arg, value(), 1, 1 << 20)) << 20;
        } else if (!std::strcmp(arg, "--max-buffer-mb")) {
            o.maxBufferBytes = static_cast<size_t>(number(arg, value(), 1, 1 << 20)) << 20;
        } else if (!std::strcmp(arg, "--allow-own-approval")) {
            o.allowOwnApproval = true;
        } else if (!std::strcmp(arg, "--max-objects")) {
            o.maxObjects = static_cast<size_t>(number(arg, value(), 1, 1 << 20));
        } else if (!std::strcmp(arg, "--stall-timeout")) {
            o.stallTimeoutMs = static_cast<int>(seconds(arg, value(), 0.1, kDay).count());
        } else if (!std::strcmp(arg, "--tls")) {
            o.tls = oneOf<TlsMode>(
                arg, value(),
                {{"off", TlsMode::Off}, {"allow", TlsMode::Allow}, {"require", TlsMode::Require}});
        } else if (!std::strcmp(arg, "--tls-cert")) {
            o.tlsCert = value();
        } else if (!std::strcmp(arg, "--tls-key")) {
            o.tlsKey = value();
        } else if (!std::strcmp(arg, "--tls-min-version")) {
            o.tlsMinVersion =
                oneOf<TlsVersion>(arg, value(), {{"1.2", TlsVersion::V1_2}, {"1.3", TlsVersion::V1_3}});
        } else if (!std::strcmp(arg, "--days")) {
            o.certDays = static_cast<int>(number(arg, value(), 1, 36500));
        } else if (!std::strcmp(arg, "--name")) {
            o.certNames.emplace_back(value());
        } else if (!std::strcmp(arg, "--cert")) {
            o.certFile = value();
        } else if (!std::strcmp(arg, "--key")) {
            o.certKeyFile = value();
        } else if (!std::strcmp(arg, "--backup-dir")) {
            o.backupDir = value();
        } else if (!std::strcmp(arg, "--backup-every")) {
            o.backupEvery = span(arg, value());
        } else if (!std::strcmp(arg, "--backup-keep")) {
            o.backupKeep = static_cast<int>(number(arg, value(), 1, 100000));
        } else if (!std::strcmp(arg, "--to")) {
            o.backupTo = value();
        } else if (!std::strcmp(arg, "--from")) {
            o.copyFrom = value();
        } else if (!std::strcmp(arg, "--no-keep")) {
            o.restoreNoKeep = true;
        } else if (!std::strcmp(arg, "--version")) {
            o.version = true;
        } else if (!std::strcmp(arg, "--help") || !std::strcmp(arg, "-h")) {
            o.help = true;
        } else {
            throw VelmoraError(formatText("unknown option '%s'", arg));
        }
    }
    if (!o.userRole.empty() && o.userCommand.empty()) throw VelmoraError("--role goes with user add only");
    if ((!o.auditBefore.empty() || o.auditPrune) && o.auditCommand.empty())
        throw VelmoraError("--before and --prune go with audit export only");
    if (o.certCommand.empty() &&
        (o.certDays != 825 || !o.certNames.empty() || !o.certFile.empty() || !o.certKeyFile.empty()))
        throw VelmoraError("--days, --name, --cert and --key go with cert create or cert show only");
    const std::string verb = o.backupCommand.empty() ? "" : o.backupCommand[0];
    if (!o.backupTo.empty() && verb != "backup" && verb != "copy")
        throw VelmoraError("--to goes with backup or copy only");
    if (!o.copyFrom.empty() && verb != "copy") throw VelmoraError("--from goes with copy only");
    if (o.restoreNoKeep && verb != "restore") throw VelmoraError("--no-keep goes with restore only");
    return o;
}

TlsMode tlsMode(const ServerOptions& options) {
    if (options.tls) return *options.tls;
    return options.tlsCert.empty() ? TlsMode::Off : TlsMode::Require;
}

int administratorSlots(const ServerOptions& options) {
    int asked = options.administratorConnections >= 0 ? options.administratorConnections
                                                      : std::max(1, options.maxConnections / 10);
    return std::min(asked, options.maxConnections - 1);
}

}  // namespace velmora::server
