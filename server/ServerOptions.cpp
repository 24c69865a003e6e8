#include "server/ServerOptions.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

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

// A span with its unit: 90s, 30m, 6h, 1d (fractions allowed).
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

// One option of the command line, and of --help. A command's own options (help nullptr) are
// described in the usage lines of their command instead.
struct Option {
    const char* name;      // without its dashes
    const char* argument;  // shown after the name in --help; nullptr: a switch
    const char* help;      // its description; '\n' starts a line under the one before
    bool inFile;           // a configuration file may give it
    void (*apply)(ServerOptions& o, const char* shown, const char* value);
};

using O = ServerOptions;

// In the order --help lists them.
const Option kOptions[] = {
    {"port", "N", "TCP port to listen on (default 211; 0 picks a free one)", true,
     [](O& o, const char* n, const char* v) { o.port = static_cast<uint16_t>(number(n, v, 0, 65535)); }},
    {"listen", "ADDRESS", "IPv4 address to listen on (default 0.0.0.0, every address)", true,
     [](O& o, const char*, const char* v) { o.listen = v; }},
    {"db", "PATH|URI",
     "SQLite database file (default velmora.db), or a PostgreSQL URI\n"
     "(postgresql://user:password@host:port/dbname); a new database gets the schema",
     true, [](O& o, const char*, const char* v) { o.database = v; }},
    {"reader-db", "URI",
     "PostgreSQL: where command texts run, as the read-only role\n"
     "(default: the --db URI with the user velmora_reader)",
     true, [](O& o, const char*, const char* v) { o.readerDatabase = v; }},
    {"durability", "full|normal",
     "full (default): an apply is acknowledged once it would survive a\n"
     "power cut; normal: faster, the last applies may be lost in a power cut",
     true,
     [](O& o, const char* n, const char* v) {
         o.durability = oneOf<Durability>(n, v, {{"full", Durability::Full}, {"normal", Durability::Normal}});
     }},
    {"init-demo", nullptr,
     "when the database is new (a file not there yet, an empty PostgreSQL\n"
     "database), fill it with demo data",
     true, [](O& o, const char*, const char*) { o.initDemo = true; }},
    {"init-only", nullptr,
     "create the database (or bring it up to date) and exit; the packages'\n"
     "set-up uses it",
     true, [](O& o, const char*, const char*) { o.initOnly = true; }},
    {"max-connections", "N",
     "clients served at once (default 100); at most a quarter of them\n"
     "may be connections that have not logged in yet: when those are\n"
     "full, the oldest of them is closed to make room for a new one",
     true,
     [](O& o, const char* n, const char* v) { o.maxConnections = static_cast<int>(number(n, v, 1, 10000)); }},
    {"max-connections-per-user", "N", "logged-in connections one user may have (default 10)", true,
     [](O& o, const char* n, const char* v) {
         o.maxConnectionsPerUser = static_cast<int>(number(n, v, 1, 10000));
     }},
    {"admin-connections", "N",
     "connections only administrators may log in on (default a tenth of\n"
     "--max-connections, at least 1)",
     true,
     [](O& o, const char* n, const char* v) {
         o.administratorConnections = static_cast<int>(number(n, v, 0, 10000));
     }},
    {"max-login-connections-per-address", "N", "connections not logged in yet from one address\n(default 8)",
     true,
     [](O& o, const char* n, const char* v) {
         o.maxLoginConnectionsPerAddress = static_cast<int>(number(n, v, 1, 10000));
     }},
    {"max-login-block-kb", "N",
     "the largest block a connection may send before it has logged in\n"
     "(default 64); such blocks have memory of their own, apart from\n"
     "--max-buffer-mb",
     true,
     [](O& o, const char* n, const char* v) {
         o.maxLoginBlockBytes = static_cast<size_t>(number(n, v, 1, 1 << 20)) << 10;
     }},
    {"login-db-connections", "N",
     "database connections shared by the login's statements; a\n"
     "connection opens its own only once logged in (default 4)",
     true,
     [](O& o, const char* n, const char* v) {
         o.loginDbConnections = static_cast<int>(number(n, v, 1, 1000));
     }},
    {"trusted-proxy", "ADDRESS[,ADDRESS...]",
     "a load balancer that sends a PROXY protocol v2\n"
     "header with the client's address (required from it, refused from\n"
     "anyone else); repeatable",
     true,
     [](O& o, const char* n, const char* v) {
         for (std::string& address : addressList(n, v)) o.trustedProxies.push_back(std::move(address));
     }},
    {"login-timeout", "S", "close a connection not logged in after S seconds (default 30)", true,
     [](O& o, const char* n, const char* v) { o.session.loginTimeout = seconds(n, v, 0.1, kDay); }},
    {"idle-timeout", "S", "close a logged-in connection idle for S seconds (default 28800)", true,
     [](O& o, const char* n, const char* v) { o.session.idleTimeout = seconds(n, v, 0.1, 30 * kDay); }},
    {"max-failed-logins", "N", "close a connection after N failed logins (default 5)", true,
     [](O& o, const char* n, const char* v) {
         o.session.maxFailedLogins = static_cast<int>(number(n, v, 1, 1000));
     }},
    {"resume-timeout", "S",
     "how long a client whose connection was lost may log in again\n"
     "without its password (default 600; 0: never)",
     true,
     [](O& o, const char* n, const char* v) {
         o.session.resumeTimeout = std::chrono::duration_cast<std::chrono::seconds>(seconds(n, v, 0, kDay));
     }},
    {"query-timeout", "S", "stop a command text running longer than S seconds (default 30)", true,
     [](O& o, const char* n, const char* v) { o.query.timeout = seconds(n, v, 0.1, kDay); }},
    {"max-result-mb", "N", "refuse a result larger than N MB (default 256)", true,
     [](O& o, const char* n, const char* v) {
         o.query.maxResultBytes = static_cast<size_t>(number(n, v, 1, 1 << 20)) << 20;
     }},
    {"max-buffer-mb", "N", "memory for blocks still arriving, all connections together (default 512)", true,
     [](O& o, const char* n, const char* v) {
         o.maxBufferBytes = static_cast<size_t>(number(n, v, 1, 1 << 20)) << 20;
     }},
    {"stall-timeout", "S", "close a connection whose block stops arriving for S seconds (default 60)", true,
     [](O& o, const char* n, const char* v) {
         o.stallTimeoutMs = static_cast<int>(seconds(n, v, 0.1, kDay).count());
     }},
    {"max-objects", "N", "server objects one connection may have created at once (default 1024)", true,
     [](O& o, const char* n, const char* v) {
         o.maxObjects = static_cast<size_t>(number(n, v, 1, 1 << 20));
     }},
    {"allow-own-approval", nullptr,
     "a user may approve (审核) the orders the user made; by default the\n"
     "maker and the approver are two people",
     true, [](O& o, const char*, const char*) { o.allowOwnApproval = true; }},
    {"tls", "off|allow|require",
     "encryption: off serves plain connections only, allow serves both,\n"
     "require refuses plain ones (default: require with --tls-cert, else off)",
     true,
     [](O& o, const char* n, const char* v) {
         o.tls = oneOf<TlsMode>(
             n, v, {{"off", TlsMode::Off}, {"allow", TlsMode::Allow}, {"require", TlsMode::Require}});
     }},
    {"tls-cert", "FILE", "the server's certificate (PEM, with any intermediate certificates)", true,
     [](O& o, const char*, const char* v) { o.tlsCert = v; }},
    {"tls-key", "FILE", "its private key (PEM); the server refuses a key others may read", true,
     [](O& o, const char*, const char* v) { o.tlsKey = v; }},
    {"tls-min-version", "1.2|1.3", "the oldest TLS version served (default 1.3)", true,
     [](O& o, const char* n, const char* v) {
         o.tlsMinVersion = oneOf<TlsVersion>(n, v, {{"1.2", TlsVersion::V1_2}, {"1.3", TlsVersion::V1_3}});
     }},
    {"backup-dir", "DIR",
     "the server backs its database up into DIR while it runs (default: no\n"
     "backups); the client's 数据备份 takes one there at once",
     true, [](O& o, const char*, const char* v) { o.backupDir = v; }},
    {"backup-every", "TIME", "time between the server's backups: 90s, 30m, 6h, 1d (default 24h)", true,
     [](O& o, const char* n, const char* v) { o.backupEvery = span(n, v); }},
    {"backup-keep", "N",
     "backups kept in --backup-dir; the oldest go once a new one has\n"
     "verified (default 14)",
     true,
     [](O& o, const char* n, const char* v) { o.backupKeep = static_cast<int>(number(n, v, 1, 100000)); }},
    {"config", "FILE",
     "read options from FILE, one 'name = value' per line (the options\n"
     "above without their dashes; '#' starts a comment, at the start of a\n"
     "line or after a blank); the command line's own options win",
     false, nullptr},  // expandConfigFiles has read it before
    {"version", nullptr, "the program's version", false,
     [](O& o, const char*, const char*) { o.version = true; }},
    {"help", nullptr, "this text", false, [](O& o, const char*, const char*) { o.help = true; }},
    // The commands' own options.
    {"role", "ROLE", nullptr, false, [](O& o, const char*, const char* v) { o.userRole = v; }},
    {"before", "DATE", nullptr, false, [](O& o, const char*, const char* v) { o.auditBefore = v; }},
    {"prune", nullptr, nullptr, false, [](O& o, const char*, const char*) { o.auditPrune = true; }},
    {"days", "N", nullptr, false,
     [](O& o, const char* n, const char* v) { o.certDays = static_cast<int>(number(n, v, 1, 36500)); }},
    {"name", "HOST", nullptr, false, [](O& o, const char*, const char* v) { o.certNames.emplace_back(v); }},
    {"cert", "FILE", nullptr, false, [](O& o, const char*, const char* v) { o.certFile = v; }},
    {"key", "FILE", nullptr, false, [](O& o, const char*, const char* v) { o.certKeyFile = v; }},
    {"to", "FILE", nullptr, false, [](O& o, const char*, const char* v) { o.backupTo = v; }},
    {"from", "DB", nullptr, false, [](O& o, const char*, const char* v) { o.copyFrom = v; }},
    {"no-keep", nullptr, nullptr, false, [](O& o, const char*, const char*) { o.restoreNoKeep = true; }},
};

const Option* findOption(const std::string& name) {
    for (const Option& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

// The commands and where their words go; "verify", "restore" and "copy" are backup commands.
struct Command {
    const char* word;
    std::vector<std::string> ServerOptions::*words;
};
const Command kCommands[] = {
    {"user", &O::userCommand},     {"audit", &O::auditCommand},   {"cert", &O::certCommand},
    {"backup", &O::backupCommand}, {"verify", &O::backupCommand}, {"restore", &O::backupCommand},
    {"copy", &O::backupCommand},
};

const char* kCommandUsage =
    "usage: velmora-server [options]\n"
    "       velmora-server user add NAME [--role admin|approver|operator] [--db PATH|URI] [--config FILE]\n"
    "       velmora-server user passwd|del NAME [--db PATH|URI] [--config FILE]\n"
    "       velmora-server user role NAME admin|approver|operator [--db PATH|URI] [--config FILE]\n"
    "       velmora-server user rights NAME RIGHT[,RIGHT...]|preset [--db PATH|URI] [--config FILE]\n"
    "       velmora-server user disable|enable NAME [--db PATH|URI] [--config FILE]\n"
    "       velmora-server user list [--db PATH|URI] [--config FILE]\n"
    "       velmora-server audit verify [--db PATH|URI] [--config FILE]\n"
    "       velmora-server audit export --before YYYY-MM-DD [--prune] [--db PATH|URI] [--config FILE] > "
    "FILE.csv\n"
    "       velmora-server cert create [--days N] [--name HOST]... [--cert FILE --key FILE] [--config FILE]\n"
    "       velmora-server cert show [--cert FILE] [--config FILE]\n"
    "       velmora-server backup [--db PATH|URI] [--to FILE|DIR] [--config FILE]\n"
    "       velmora-server verify FILE\n"
    "       velmora-server restore FILE [--db PATH|URI] [--no-keep] [--config FILE]\n"
    "       velmora-server copy --from PATH|URI --to PATH|URI\n";

const char* kUsageNotes =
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

// "  --name ARG" and its description from column 24, or two blanks after a longer head; the
// description's further lines start at column 24.
std::string optionLines(const Option& option) {
    constexpr size_t kColumn = 24;
    std::string head = std::string("  --") + option.name;
    if (option.argument) head += std::string(" ") + option.argument;
    head += head.size() < kColumn ? std::string(kColumn - head.size(), ' ') : "  ";
    std::string text;
    for (const char* line = option.help; *line;) {
        const char* end = std::strchr(line, '\n');
        size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        text += (text.empty() ? head : std::string(kColumn, ' ')) + std::string(line, length) + "\n";
        line += length + (end ? 1 : 0);
    }
    return text;
}

std::string buildUsage() {
    std::string text = kCommandUsage;
    for (const Option& option : kOptions)
        if (option.help) text += optionLines(option);
    return text + kUsageNotes;
}

// Applies one option, whose value (if it takes one) follows it; a refusal of what a
// configuration file gave names its file and line, and the option as the file spells it.
void applyOption(ServerOptions& o, const std::vector<OptionArgument>& args, size_t& i) {
    const OptionArgument& arg = args[i];
    std::string name = arg.text == "-h" ? "help" : arg.text.rfind("--", 0) == 0 ? arg.text.substr(2) : "";
    const Option* option = name.empty() ? nullptr : findOption(name);
    if (!option || !option->apply) throw VelmoraError(formatText("unknown option '%s'", arg.text.c_str()));
    const char* value = nullptr;
    if (option->argument) {
        if (i + 1 >= args.size()) throw VelmoraError(formatText("%s needs a value", arg.text.c_str()));
        value = args[++i].text.c_str();
    }
    if (arg.origin.empty()) return option->apply(o, arg.text.c_str(), value);
    try {
        option->apply(o, option->name, value);
    } catch (const VelmoraError& e) {
        throw ConfigFileError(arg.origin + ": " + e.what());
    }
}

void checkCommandOptions(const ServerOptions& o) {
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
}

}  // namespace

const char* serverUsage() {
    static const std::string usage = buildUsage();
    return usage.c_str();
}

bool isCommandWord(const std::string& word) {
    for (const Command& command : kCommands)
        if (word == command.word) return true;
    return false;
}

FileOption fileOption(const std::string& name) {
    const Option* option = findOption(name);
    if (!option) return FileOption::Unknown;
    if (!option->inFile) return FileOption::NotInFile;
    return option->argument ? FileOption::WithValue : FileOption::Switch;
}

ServerOptions parseServerOptions(const std::vector<OptionArgument>& args) {
    ServerOptions o;
    size_t first = 1;
    // A command's words run up to its first option.
    for (const Command& command : kCommands) {
        if (args.size() <= 1 || args[1].text != command.word) continue;
        std::vector<std::string>& words = o.*command.words;
        for (first = 1; first < args.size() && args[first].text.rfind("--", 0) != 0; ++first)
            words.push_back(args[first].text);
    }
    for (size_t i = first; i < args.size(); ++i) applyOption(o, args, i);
    checkCommandOptions(o);
    return o;
}

ServerOptions parseServerOptions(int argc, char** argv) {
    std::vector<OptionArgument> args;
    for (int i = 0; i < argc; ++i) args.push_back({argv[i], {}});
    return parseServerOptions(args);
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
