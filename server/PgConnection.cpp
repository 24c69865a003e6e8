#include "server/PgConnection.h"

#include <libpq-fe.h>

#include <strings.h>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "server/Log.h"
#include "server/PgStatementCheck.h"
#include "server/RecordsPacket.h"
#include "transport/Errors.h"

namespace velmora::server {

namespace {

// Type numbers of the built-in types the server's tables and expressions produce.
enum : Oid {
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kNumeric = 1700,
};

std::string sqlState(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

std::string messageOf(pg_conn* conn, const PGresult* result) {
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary && *primary) return primary;
    std::string text = PQerrorMessage(conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text.empty() ? "The database did not answer" : text;
}

// Owns a result; the connection's errors become exceptions.
// Owns one result; a copy would clear it twice.
struct Result {
    explicit Result(PGresult* r) : result(r) {}
    ~Result() { PQclear(result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* result;
};

class PgQuery : public DbQuery {
  public:
    explicit PgQuery(PGresult* result) : result_(result), rows_(PQntuples(result)) {}
    ~PgQuery() override { PQclear(result_); }
    PgQuery(const PgQuery&) = delete;
    PgQuery& operator=(const PgQuery&) = delete;
    // Takes result in place of the one read so far and reads its rows from the first.
    void reset(PGresult* result) {
        PQclear(result_);
        result_ = result;
        rows_ = PQntuples(result);
        row_ = -1;
    }

    size_t columnCount() const override { return static_cast<size_t>(PQnfields(result_)); }
    std::string columnName(size_t c) const override { return PQfname(result_, column(c)); }
    std::string declaredType(size_t c) const override {
        int modifier = PQfmod(result_, column(c));
        switch (PQftype(result_, column(c))) {
            case kBool:
                return "boolean";
            case kInt2:
            case kInt4:
                return "integer";
            case kInt8:
                // A bigint column travels as a double. PostgreSQL types every count, every sum of
                // integers and every large literal bigint: such an expression is widened over
                // its values, as SQLite's untyped expressions are, so both give the same field.
                return PQftable(result_, column(c)) == InvalidOid ? "" : "bigint";
            case kFloat4:
            case kFloat8:
                return "double precision";
            case kNumeric:
                return "numeric";
            case kVarchar:
            case kBpchar:
                // The modifier counts four bytes of header before the length.
                return modifier > 4 ? "varchar(" + std::to_string(modifier - 4) + ")" : "text";
            case kText:
                return "text";
            default:
                return "";
        }
    }
    bool next() override { return ++row_ < rows_; }
    DbType type(size_t c) const override {
        if (PQgetisnull(result_, row_, column(c))) return DbType::Null;
        switch (PQftype(result_, column(c))) {
            case kBool:
            case kInt2:
            case kInt4:
            case kInt8:
                return DbType::Integer;
            case kFloat4:
            case kFloat8:
            case kNumeric:
                return DbType::Float;
            default:
                return DbType::Text;
        }
    }
    int64_t integer(size_t c) const override {
        const char* v = PQgetvalue(result_, row_, column(c));
        if (*v == 't') return 1;
        if (*v == 'f') return 0;
        return std::strtoll(v, nullptr, 10);
    }
    double real(size_t c) const override {
        // from_chars reads the database's text (Infinity and NaN too) at a fraction of strtod's
        // cost, which shows over a whole view of numbers.
        const char* v = PQgetvalue(result_, row_, column(c));
        const char* end = v + PQgetlength(result_, row_, column(c));
        double out = 0;
        auto [stop, error] = std::from_chars(v, end, out);
        return error == std::errc() && stop == end ? out : std::strtod(v, nullptr);
    }
    std::string_view text(size_t c) const override {
        return {PQgetvalue(result_, row_, column(c)),
                static_cast<size_t>(PQgetlength(result_, row_, column(c)))};
    }

  private:
    static int column(size_t c) { return static_cast<int>(c); }
    PGresult* result_;
    int rows_;
    int row_ = -1;
};

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// A value of a key=value connection string, quoted as libpq reads it.
std::string quotedValue(const char* value) {
    std::string out = "'";
    for (const char* p = value; *p; ++p) {
        if (*p == '\'' || *p == '\\') out += '\\';
        out += *p;
    }
    return out + "'";
}

void exec(pg_conn* conn, const std::string& sql) {
    Result r{PQexec(conn, sql.c_str())};
    ExecStatusType status = PQresultStatus(r.result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw VelmoraError(messageOf(conn, r.result));
}

// What a client is told when a connection broke under its call.
constexpr const char* kLostNothingStored =
    "数据库连接中断 (the connection to the database was lost; nothing was stored: please try again)";
constexpr const char* kLostMaybeStored =
    "数据库连接中断 (the connection to the database was lost while the change was being committed; it may "
    "or may not have been stored: refresh to see)";
constexpr const char* kLostTryAgain =
    "数据库连接中断 (the connection to the database was lost: please try again)";

// Marks the error by which the database refuses a row past the row limit (see boundedRows).
constexpr const char* kRowLimitMarker = "velmora_row_limit";

void setUpOwner(pg_conn* conn, Durability durability) {
    exec(conn, "SET client_min_messages = warning");
    // Normal: a commit returns before its log reaches the disk (the database stays consistent).
    if (durability == Durability::Normal) exec(conn, "SET synchronous_commit = off");
}

// Limits of the reader's sessions where an administrator set none for the role or database.
constexpr const char* kReaderWorkMem = "4MB";
constexpr const char* kReaderIdleInTransaction = "60s";

// The reader's session: strings read as the allow-list's parser read them, and limits on what one
// command text may hold on to.
void setUpReader(pg_conn* conn) {
    exec(conn, "SET client_min_messages = warning; SET standard_conforming_strings = on");
    Result r{PQexec(conn,
                    "select name, setting, source from pg_catalog.pg_settings where name in "
                    "('work_mem', 'idle_in_transaction_session_timeout', 'temp_file_limit')")};
    if (PQresultStatus(r.result) != PGRES_TUPLES_OK) throw VelmoraError(messageOf(conn, r.result));
    std::string settings;
    for (int i = 0; i < PQntuples(r.result); ++i) {
        std::string name = PQgetvalue(r.result, i, 0), setting = PQgetvalue(r.result, i, 1);
        std::string source = PQgetvalue(r.result, i, 2);
        bool administrators = source == "user" || source == "database" || source == "database user";
        if (name == "temp_file_limit") {
            // Only a superuser may set it, for the role: say once that it is missing.
            static std::once_flag told;
            if (setting == "-1")
                std::call_once(told, [] {
                    logLine(std::string("warning: the role ") + PgConnection::kReaderRole +
                            " may write temporary files without limit; set its temp_file_limit "
                            "(docs/deploy.md)");
                });
        } else if (!administrators) {
            settings += "SET " + name + " = '" +
                        (name == "work_mem" ? kReaderWorkMem : kReaderIdleInTransaction) + "'; ";
        }
    }
    if (!settings.empty()) exec(conn, settings);
}

// sql as a query whose every row is measured by the database before it is sent: one larger than
// limit bytes fails the statement there, so that the server never holds it.
std::string boundedRows(const std::string& sql, size_t limit) {
    std::string size = "pg_catalog.pg_column_size(velmora_row.*)";
    // The failure depends on the row, so that the planner cannot raise it ahead of time.
    return "select velmora_row.* from (\n" + sql + "\n) velmora_row where case when " + size +
           " <= " + std::to_string(limit) + " then true else ('" + kRowLimitMarker + " ' || " + size +
           ")::pg_catalog.bool end";
}

bool isRead(const std::string& sql) {
    size_t start = sql.find_first_not_of(" \t\n");
    return start != std::string::npos && strncasecmp(sql.c_str() + start, "select", 6) == 0;
}

}  // namespace

bool isPostgresLocation(const std::string& location) {
    return startsWith(location, "postgresql://") || startsWith(location, "postgres://");
}

std::string redactedLocation(const std::string& location) {
    if (!isPostgresLocation(location)) return location;
    std::string out = location;
    // postgresql://user:password@host
    size_t scheme = out.find("://");
    size_t at = out.find('@', scheme);
    size_t colon = out.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at)
        out.replace(colon + 1, at - colon - 1, "***");
    // ...?password=secret&...
    for (size_t p = out.find("password="); p != std::string::npos; p = out.find("password=", p + 1)) {
        size_t end = out.find('&', p);
        out.replace(p + 9, (end == std::string::npos ? out.size() : end) - p - 9, "***");
    }
    return out;
}

std::string postgresPlaceholders(const std::string& sql) {
    std::string out;
    out.reserve(sql.size() + 16);
    int number = 0;
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            out += c;
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        // "x is ?" compares nulls as equal in SQLite; PostgreSQL says it at length.
        size_t end = out.find_last_not_of(' ');
        if (end != std::string::npos && end >= 1 && (out[end] == 's' || out[end] == 'S') &&
            (out[end - 1] == 'i' || out[end - 1] == 'I') &&
            (end < 2 || !std::isalnum(static_cast<unsigned char>(out[end - 2]))))
            out += "not distinct from ";
        out += "$" + std::to_string(++number);
    }
    return out;
}

std::string PgConnection::readerConnectionString(const std::string& owner) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(owner.c_str(), &error);
    if (!options) {
        std::string message = error ? error : "bad connection string";
        PQfreemem(error);
        throw VelmoraError("Cannot read the database location: " + message);
    }
    std::string info;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val || !std::strcmp(o->keyword, "user") || !std::strcmp(o->keyword, "password")) continue;
        info += std::string(o->keyword) + "=" + quotedValue(o->val) + " ";
    }
    PQconninfoFree(options);
    return info + "user=" + kReaderRole;
}

PgConnection::PgConnection(const std::string& owner, std::string reader, Durability durability)
    : owner_(owner, "owner", [durability](pg_conn* conn) { setUpOwner(conn, durability); }),
      reader_(reader.empty() ? readerConnectionString(owner) : std::move(reader), "reader", setUpReader) {
    conn_ = owner_.get();
}

PgConnection::~PgConnection() = default;

bool PgConnection::transactionOpen() const {
    if (inTransaction_ || !sent_.empty()) return true;
    return conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

void PgConnection::ensureOwner() {
    if (conn_ && owner_.usable()) return;
    dropOwner();
    conn_ = owner_.get();
}

void PgConnection::dropOwner() {
    owner_.forget();
    conn_ = nullptr;
    sent_.clear();
    prepared_.clear();
    snapshot_.clear();
}

template <typename Fn>
auto PgConnection::onOwner(Retry retry, Fn fn) {
    if (lostTransaction_) throw VelmoraError(kLostNothingStored);
    bool open = transactionOpen();
    if (!open) ensureOwner();
    try {
        return fn();
    } catch (const VelmoraError&) {
        if (!owner_.lost()) throw;
        dropOwner();
        // The transaction ended with its session: nothing of it was committed. Its remaining
        // statements fail at once rather than write outside it on a new connection.
        if (open) {
            lostTransaction_ = true;
            throw VelmoraError(kLostNothingStored);
        }
        // A statement of its own may have committed before its answer was lost.
        if (retry == Retry::No) throw VelmoraError(kLostMaybeStored);
    }
    ensureOwner();
    try {
        return fn();
    } catch (const VelmoraError&) {
        if (!owner_.lost()) throw;
        dropOwner();
        throw VelmoraError(kLostTryAgain);
    }
}

pg_conn* PgConnection::readerReady() {
    if (reader_.current() && !reader_.usable()) reader_.forget();
    return reader_.get();
}

namespace {

// Parameter values as the text libpq sends; values point into texts.
struct ParamTexts {
    std::vector<std::string> texts;
    std::vector<const char*> values;
};

ParamTexts textsOf(const std::vector<DbValue>& params) {
    ParamTexts out{std::vector<std::string>(params.size()), std::vector<const char*>(params.size())};
    for (size_t i = 0; i < params.size(); ++i) {
        const DbValue& p = params[i];
        switch (p.type) {
            case DbType::Null:
                out.values[i] = nullptr;
                continue;
            case DbType::Integer:
                out.texts[i] = std::to_string(p.integer);
                break;
            case DbType::Float: {
                char number[32];
                std::snprintf(number, sizeof number, "%.17g", p.real);
                out.texts[i] = number;
                break;
            }
            case DbType::Text:
                out.texts[i] = p.textValue();
                break;
        }
        out.values[i] = out.texts[i].c_str();
    }
    return out;
}

bool startsWithWord(const std::string& text, const char* word) {
    size_t n = std::strlen(word);
    return text.size() > n && strncasecmp(text.c_str(), word, n) == 0 && text[n] == ' ';
}

// A statement that answers nothing but success or an error, so its answer may wait.
bool answersNothing(const std::string& sql) {
    return startsWithWord(sql, "savepoint") || startsWithWord(sql, "release");
}

bool succeeded(ExecStatusType status) {
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

int PgConnection::sendStatement(const std::string& converted, const std::string* name,
                                const std::vector<DbValue>& params) {
    ParamTexts p = textsOf(params);
    int n = static_cast<int>(params.size());
    return name ? PQsendQueryPrepared(conn_, name->c_str(), n, p.values.data(), nullptr, nullptr, 0)
                : PQsendQueryParams(conn_, converted.c_str(), n, nullptr, p.values.data(), nullptr, nullptr,
                                    0);
}

const std::string* PgConnection::preparedName(const std::string& converted, int parameters) {
    auto found = prepared_.find(converted);
    if (found != prepared_.end()) return &found->second;
    if (prepared_.size() >= kMaxPrepared) return nullptr;
    std::string name = "velmora_" + std::to_string(++statementNumber_);
    if (PQsendPrepare(conn_, name.c_str(), converted.c_str(), parameters, nullptr) != 1) {
        collect(false);
        throw VelmoraError(messageOf(conn_, nullptr));
    }
    sent_.push_back({converted, true});
    return &prepared_.emplace(converted, std::move(name)).first->second;
}

PGresult* PgConnection::run(const std::string& sql, const std::vector<DbValue>& params, bool prepare) {
    std::string converted = params.empty() ? sql : postgresPlaceholders(sql);
    int count = static_cast<int>(params.size());
    if (sent_.empty() && PQenterPipelineMode(conn_) != 1) throw VelmoraError(messageOf(conn_, nullptr));
    if (sendStatement(converted, prepare ? preparedName(converted, count) : nullptr, params) != 1) {
        collect(false);
        throw VelmoraError(messageOf(conn_, nullptr));
    }
    sent_.push_back({std::move(converted), false});
    if (answersNothing(sql)) return nullptr;
    return collect(true);
}

GuardedOutcome PgConnection::runGuarded(std::span<const GuardedStatement> statements) {
    return onOwner(Retry::No, [&] { return guardedRun(statements); });
}

GuardedOutcome PgConnection::guardedRun(std::span<const GuardedStatement> statements) {
    // The whole run goes in one round trip under one savepoint. When a statement fails, the run
    // is rolled back and the statements before it are sent again, so that the failed one leaves
    // nothing behind; a savepoint per statement would cost the database as much as the inserts.
    GuardedOutcome out;
    size_t count = statements.size();
    for (;;) {
        std::string error;
        size_t held = attempt(statements, count, out.keys, error);
        if (held == count) {
            out.done = count;
            return out;
        }
        out.error = std::move(error);
        count = held;
        if (count == 0) return out;
    }
}

size_t PgConnection::attempt(std::span<const GuardedStatement> statements, size_t count,
                             std::vector<int64_t>& keys, std::string& error) {
    collect(false);  // owes no earlier answer
    if (PQenterPipelineMode(conn_) != 1) throw VelmoraError(messageOf(conn_, nullptr));
    std::vector<Sent> sent = sendRun(statements, count);
    if (PQpipelineSync(conn_) != 1) throw VelmoraError(messageOf(conn_, nullptr));
    std::string fatal;
    size_t failed = readRun(statements, count, sent, keys, error, fatal);
    PQexitPipelineMode(conn_);
    if (!fatal.empty() && failed == count) throw VelmoraError(fatal);
    if (failed < count) {
        keys.resize(failed);
        exec(conn_, "rollback to savepoint velmora_run; release velmora_run");
    }
    return failed;
}

std::vector<PgConnection::Sent> PgConnection::sendRun(std::span<const GuardedStatement> statements,
                                                      size_t count) {
    // converted: the text with $n placeholders.
    auto send = [&](const std::string& converted, const std::vector<DbValue>& params) {
        const std::string* name = preparedName(converted, static_cast<int>(params.size()));
        if (sendStatement(converted, name, params) != 1) throw VelmoraError(messageOf(conn_, nullptr));
        sent_.push_back({{}, false});
    };
    // Each distinct statement of the run converted once, with the key's RETURNING added.
    std::deque<std::pair<const std::string*, std::string>> texts;
    auto textOf = [&](const GuardedStatement& s) -> const std::string& {
        for (const auto& [sql, text] : texts)
            if (sql == s.sql) return text;
        std::string text = postgresPlaceholders(*s.sql);
        if (s.keyColumn) text += " returning \"" + *s.keyColumn + "\"";
        return texts.emplace_back(s.sql, std::move(text)).second;
    };
    try {
        send("savepoint velmora_run", {});
        for (size_t i = 0; i < count; ++i) send(textOf(statements[i]), statements[i].params);
        send("release velmora_run", {});
    } catch (...) {
        try {
            collect(false);
        } catch (const VelmoraError&) {
        }
        throw;
    }
    std::vector<Sent> sent = std::move(sent_);
    sent_.clear();
    return sent;
}

size_t PgConnection::readRun(std::span<const GuardedStatement> statements, size_t count,
                             const std::vector<Sent>& sent, std::vector<int64_t>& keys, std::string& error,
                             std::string& fatal) {
    // Answers come in the order sent; after the first error the rest are skipped.
    keys.clear();
    keys.reserve(count);
    size_t statement = 0;  // the run's statements counted from 1 in the answers; 0 the savepoint
    size_t failed = count;
    for (const Sent& s : sent) {
        PGresult* result = PQgetResult(conn_);
        if (!result) throw VelmoraError(messageOf(conn_, nullptr));  // the connection is gone
        ExecStatusType status = PQresultStatus(result);
        bool inRun = statement >= 1 && statement <= count;
        if (s.preparing && !succeeded(status)) prepared_.erase(s.text);  // not prepared after all
        if (status == PGRES_FATAL_ERROR) {
            if (!inRun) {
                if (fatal.empty()) fatal = messageOf(conn_, result);
            } else if (failed == count) {
                failed = statement - 1;
                error = messageOf(conn_, result);
            }
        } else if (inRun && !s.preparing && succeeded(status)) {
            keys.push_back(statements[statement - 1].keyColumn && PQntuples(result) == 1
                               ? std::strtoll(PQgetvalue(result, 0, 0), nullptr, 10)
                               : 0);
        }
        PQclear(result);
        while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
        if (!s.preparing) ++statement;
    }
    while (PGresult* result = PQgetResult(conn_)) {
        bool end = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
        PQclear(result);
        if (end) break;
    }
    return failed;
}

PGresult* PgConnection::collect(bool keepLast) {
    if (sent_.empty()) return nullptr;
    std::vector<Sent> sent = std::move(sent_);
    sent_.clear();
    bool synced = PQpipelineSync(conn_) == 1;
    std::string error;
    PGresult* last = nullptr;
    for (size_t i = 0; synced && i < sent.size(); ++i) {
        PGresult* result = PQgetResult(conn_);
        if (!result) {  // the connection is gone
            if (error.empty()) error = messageOf(conn_, nullptr);
            synced = false;
            break;
        }
        ExecStatusType status = PQresultStatus(result);
        if (!succeeded(status)) {
            // After the first error the rest is skipped; that error is the one to tell.
            if (error.empty()) error = messageOf(conn_, result);
            if (sent[i].preparing) prepared_.erase(sent[i].text);  // not prepared after all
        }
        if (keepLast && i + 1 == sent.size() && succeeded(status))
            last = result;
        else
            PQclear(result);
        while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);  // up to the statement's end
    }
    if (synced) {
        // The sync's own answer, then back to one statement at a time.
        while (PGresult* result = PQgetResult(conn_)) {
            bool end = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
            PQclear(result);
            if (end) break;
        }
    }
    if (synced) PQexitPipelineMode(conn_);
    if (error.empty() && !synced) error = messageOf(conn_, nullptr);
    if (!error.empty()) {
        PQclear(last);
        throw VelmoraError(error);
    }
    return last;
}

void PgConnection::execOwn(const std::string& sql) {
    collect(false);
    exec(conn_, sql);
}

std::unique_ptr<DbQuery> PgConnection::query(const std::string& sql, const std::vector<DbValue>& params) {
    return onOwner(isRead(sql) ? Retry::Yes : Retry::No, [&]() -> std::unique_ptr<DbQuery> {
        return std::make_unique<PgQuery>(run(sql, params, false));
    });
}

namespace {

// Why the reader refused or stopped a client's statement, as the server tells it.
[[noreturn]] void throwClientFailure(pg_conn* conn, PGresult* result) {
    std::string state = sqlState(result);
    std::string message = messageOf(conn, result);
    PQclear(result);
    if (PQstatus(conn) == CONNECTION_BAD) throw VelmoraError(kLostTryAgain);
    if (state == "22P02" && message.find(kRowLimitMarker) != std::string::npos)
        throw ResultTooLarge("A row passed the size limit");
    if (state == "57014") throw QueryTimeout("The statement ran past its time limit");
    if (state == "42501") throw StatementRefused(readOnlyRefusal(message));
    if (state == "25006") throw StatementRefused(readOnlyRefusal("writing"));
    if (message.find("multiple commands") != std::string::npos)
        throw StatementRefused("Only one statement may be sent at a time");
    throw VelmoraError(message);
}

// The rows of a client's query as the database sends them, one at a time: the server packs each
// row while the database produces the next ones, and never holds the whole result. The reader's
// transaction ends when the query is dropped; a query dropped before its last row is cancelled,
// so that the rest of a large result is not sent for nothing.
class PgStreamQuery : public DbQuery {
  public:
    // first: the statement's first answer, its first row or the end of a result without rows.
    PgStreamQuery(pg_conn* conn, PGresult* first)
        : conn_(conn), row_(first), ended_(PQresultStatus(first) == PGRES_TUPLES_OK) {}
    ~PgStreamQuery() override {
        if (!ended_ && !endedMeanwhile()) cancel();
        while (PGresult* r = PQgetResult(conn_)) PQclear(r);
        PQclear(PQexec(conn_, "ROLLBACK"));  // the transaction only read
    }
    PgStreamQuery(const PgStreamQuery&) = delete;
    PgStreamQuery& operator=(const PgStreamQuery&) = delete;

    // Every answer, the end of the result included, describes the columns.
    size_t columnCount() const override { return row_.columnCount(); }
    std::string columnName(size_t c) const override { return row_.columnName(c); }
    std::string declaredType(size_t c) const override { return row_.declaredType(c); }
    bool next() override {
        if (first_) {
            first_ = false;
            return row_.next();
        }
        if (ended_) return false;
        PGresult* result = PQgetResult(conn_);
        ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
            ended_ = true;  // a failure on a late row ends the statement
            throwClientFailure(conn_, result);
        }
        row_.reset(result);
        ended_ = status == PGRES_TUPLES_OK;
        return row_.next();
    }
    DbType type(size_t c) const override { return row_.type(c); }
    int64_t integer(size_t c) const override { return row_.integer(c); }
    double real(size_t c) const override { return row_.real(c); }
    std::string_view text(size_t c) const override { return row_.text(c); }

  private:
    // Reads the answers that have come already; true when they include the last one, as they
    // do for a small result read only in part, which then needs no cancel.
    bool endedMeanwhile() {
        for (;;) {
            if (PQconsumeInput(conn_) == 0) return true;  // the connection broke: nothing runs
            if (PQisBusy(conn_)) return false;
            PGresult* result = PQgetResult(conn_);
            if (!result) return true;
            PQclear(result);
        }
    }
    void cancel() {
        if (PGcancel* request = PQgetCancel(conn_)) {
            char error[256];
            PQcancel(request, error, sizeof error);  // a failed request leaves the rest to be read
            PQfreeCancel(request);
        }
    }

    pg_conn* conn_;
    PgQuery row_;  // the answer being read
    bool ended_;
    bool first_ = true;  // the first answer is not handed out yet
};

}  // namespace

std::unique_ptr<DbQuery> PgConnection::clientQuery(const std::string& sql, ClientReads reads) {
    if (sql.find('\0') != std::string::npos) throw StatementRefused(readOnlyRefusal("a NUL character"));
    CheckedQuery query = checkPostgresQuery(sql, reads);
    // Measuring every row costs a tenth of a large read; only a query that builds values needs it.
    std::string checked =
        rowLimit_ > 0 && query.buildsValues ? boundedRows(query.text, rowLimit_) : query.text;
    long long timeoutMs = 0;
    if (deadline_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) throw QueryTimeout("The statement ran past its time limit");
        timeoutMs = left.count();
    }
    // A read commits nothing: one that lost its connection before its first row is sent again.
    for (int attempt = 0;; ++attempt) {
        pg_conn* r = readerReady();
        try {
            return startClientQuery(r, checked, timeoutMs);
        } catch (const VelmoraError&) {
            if (!reader_.lost()) throw;
            reader_.forget();
            if (attempt > 0) throw VelmoraError(kLostTryAgain);
        }
    }
}

std::unique_ptr<DbQuery> PgConnection::startClientQuery(pg_conn* r, const std::string& sql,
                                                        long long timeoutMs) {
    PGresult* result = nullptr;
    try {
        // The reader role may only read the product's tables; the transaction may not write.
        std::string begin =
            snapshot_.empty()
                ? "BEGIN READ ONLY; "
                : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SET TRANSACTION SNAPSHOT '" + snapshot_ +
                      "'; ";
        exec(r, begin + "SET LOCAL statement_timeout = " + std::to_string(timeoutMs));
        // The extended protocol takes exactly one statement; its rows come one by one.
        if (PQsendQueryParams(r, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            throw VelmoraError(messageOf(r, nullptr));
        PQsetSingleRowMode(r);
        result = PQgetResult(r);
        ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            PGresult* first = result;
            result = nullptr;
            return std::make_unique<PgStreamQuery>(r, first);
        }
        while (PGresult* rest = PQgetResult(r)) PQclear(rest);
        if (status != PGRES_FATAL_ERROR && status != PGRES_NONFATAL_ERROR) {
            // The allow-list lets only queries through; anything else is not run further.
            PQclear(result);
            result = nullptr;
            throw StatementRefused(readOnlyRefusal("a statement that is not a query"));
        }
        PGresult* failed = result;
        result = nullptr;
        throwClientFailure(r, failed);
    } catch (...) {
        PQclear(result);
        if (PQstatus(r) == CONNECTION_OK) PQclear(PQexec(r, "ROLLBACK"));
        throw;
    }
}

void PgConnection::compact() {
    onOwner(Retry::No, [&] { execOwn("VACUUM FULL user1"); });
}

int64_t PgConnection::execute(const std::string& sql, const std::vector<DbValue>& params) {
    return onOwner(Retry::No, [&]() -> int64_t {
        Result r{run(sql, params, true)};
        return r.result ? std::strtoll(PQcmdTuples(r.result), nullptr, 10) : 0;
    });
}

int64_t PgConnection::insertReturningKey(const std::string& sql, const std::vector<DbValue>& params,
                                         const std::string& keyColumn) {
    return onOwner(Retry::No, [&]() -> int64_t {
        Result r{run(sql + " returning \"" + keyColumn + "\"", params, true)};
        if (PQntuples(r.result) != 1) throw VelmoraError("The database returned no key for the new row");
        return std::strtoll(PQgetvalue(r.result, 0, 0), nullptr, 10);
    });
}

void PgConnection::executeScript(const std::string& sql) {
    onOwner(Retry::No, [&] { execOwn(sql); });
}

void PgConnection::begin() {
    lostTransaction_ = false;  // one lost earlier ended with its connection
    // A BEGIN commits nothing, so one that lost its connection is sent again on a new one.
    onOwner(Retry::Yes, [&] { execOwn(beginning("BEGIN")); });
    inTransaction_ = true;
}

void PgConnection::beginRead() {
    lostTransaction_ = false;
    onOwner(Retry::Yes, [&] {
        execOwn(beginning("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
        Result r{run("select pg_export_snapshot()", {}, false)};
        snapshot_ = PQgetvalue(r.result, 0, 0);
    });
    inTransaction_ = true;
}

void PgConnection::commit() {
    snapshot_.clear();
    inTransaction_ = false;
    if (lostTransaction_) {
        lostTransaction_ = false;
        throw VelmoraError(kLostNothingStored);
    }
    // Until the COMMIT is sent, a lost connection took the whole transaction with it.
    try {
        collect(false);
    } catch (const VelmoraError&) {
        if (!owner_.lost()) throw;
        dropOwner();
        throw VelmoraError(kLostNothingStored);
    }
    if (!owner_.usable()) {
        dropOwner();
        throw VelmoraError(kLostNothingStored);
    }
    try {
        exec(conn_, "COMMIT");
    } catch (const VelmoraError&) {
        if (!owner_.lost()) throw;
        // The database may have committed before its answer was lost.
        dropOwner();
        throw VelmoraError(kLostMaybeStored);
    }
}

void PgConnection::rollback() {
    snapshot_.clear();
    inTransaction_ = false;
    if (lostTransaction_ || !conn_) {
        lostTransaction_ = false;  // the transaction ended with its connection
        return;
    }
    try {
        collect(false);
    } catch (const VelmoraError&) {
        // an error of a statement the rollback undoes anyway
    }
    if (owner_.lost()) return dropOwner();
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    try {
        exec(conn_, "ROLLBACK");
    } catch (const VelmoraError&) {
        if (!owner_.lost()) throw;
        dropOwner();
    }
}

std::string PgConnection::beginning(const char* begin) {
    if (prepared_.size() < kMaxPrepared) return begin;
    // Before BEGIN no failed transaction can refuse the DEALLOCATE. Names are never reused, so
    // even a statement the server still held could not be confused with a new one.
    prepared_.clear();
    return std::string("DEALLOCATE ALL; ") + begin;
}

bool PgConnection::inTransaction() const {
    if (!conn_) return lostTransaction_;
    return PQtransactionStatus(conn_) != PQTRANS_IDLE;
}

bool PgConnection::isEmpty() {
    auto q = query("select count(*) from pg_catalog.pg_tables where schemaname = current_schema()", {});
    return q->next() && q->integer(0) == 0;
}

}  // namespace velmora::server
