// init for PostgreSQL: the server tables, the server functions, the normalizing triggers, and the
// two roles the requests run as (one that only reads, one that only changes business tables).
#include "base/error.h"
#include "base/gbk.h"
#include "demoshop.h"
#include "pgconnection.h"
#include "pgstorage.h"
#include "pgstores.h"
#include "schema.h"
#include "text.h"

#include <sodium.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <vector>

namespace vanta::gateway {
namespace {

struct Column {
    std::string name, type, rest;
};

std::vector<Column> columnsOf(const TableDef& t)
{
    std::vector<Column> out;
    std::istringstream cols(t.columns);
    std::string def;
    while (std::getline(cols, def, ',')) {
        std::istringstream words(def);
        Column c;
        words >> c.name >> c.type;
        std::getline(words, c.rest);
        out.push_back(c);
    }
    return out;
}

// The column's definition in PostgreSQL. Dates stay ISO text and yes/no values 0/1, as in the
// SQLite file, so the same statements and answers work on both; the domains mark them for the
// answer's formatting.
std::string pgColumn(const Column& c)
{
    std::string rest = c.rest;
    std::string type = c.type == "INTEGER"    ? "bigint"
                       : c.type == "REAL"     ? "double precision"
                       : c.type == "DATETIME" ? "public.vanta_datetime"
                       : c.type == "BOOLEAN"  ? "public.vanta_yesno"
                                              : "text";
    if (auto p = rest.find("COLLATE NOCASE"); p != std::string::npos) {
        type = "public.citext"; // 登陆名: case-insensitive like the web system's server
        rest.erase(p, 14);
    }
    return c.name + " " + type + rest;
}

const char* kFunctions = R"SQL(
CREATE FUNCTION public.vanta_date(t text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE m text[]; r text[]; d text;
BEGIN
  -- ISO already (GetDate(), stored dates): nothing to do. The separators are compared here rather
  -- than by a back reference, which would cost the regular expression engine many times more.
  IF t IS NULL OR t ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?$' THEN RETURN t; END IF;
  m := regexp_match(t, '^(\d{1,4})([/-])(\d{1,2})([/-])(\d{1,2})(.*)$');
  IF m IS NULL OR m[2] <> m[4] OR m[3]::int NOT BETWEEN 1 AND 12 OR m[5]::int NOT BETWEEN 1 AND 31 THEN RETURN t; END IF;
  d := lpad(m[1], 4, '0') || '-' || lpad(m[3], 2, '0') || '-' || lpad(m[5], 2, '0');
  IF m[6] = '' THEN RETURN d; END IF;
  r := regexp_match(m[6], '^\s*(\d{1,2}):(\d{1,2})(:(\d{1,2}))?');
  IF r IS NULL THEN RETURN t; END IF;
  RETURN d || ' ' || lpad(r[1], 2, '0') || ':' || lpad(r[2], 2, '0') || ':' || lpad(coalesce(r[4], '0'), 2, '0');
END $f$;
CREATE FUNCTION public.getdate() RETURNS text LANGUAGE sql STABLE AS
  $f$ SELECT to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS') $f$;
CREATE FUNCTION public.vanta_parts(t text) RETURNS bigint[] LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE p text[]; y bigint; m bigint; d bigint; era bigint; yoe bigint; doy bigint; days bigint;
BEGIN
  -- {seconds since 1970, year, month} of a date text, counted as the server counts (days from the
  -- civil calendar, any day 1..31); NULL when it is not a date.
  p := regexp_match(t, '^(\d{4})-(\d{2})-(\d{2})(?: (\d{2}):(\d{2}):(\d{2}))?$'); -- stored dates are ISO already
  IF p IS NULL THEN
    p := regexp_match(public.vanta_date(t), '^(\d{4})-(\d{2})-(\d{2})(?: (\d{2}):(\d{2}):(\d{2}))?$');
  END IF;
  IF p IS NULL THEN RETURN NULL; END IF;
  y := p[1]::bigint; m := p[2]::bigint; d := p[3]::bigint;
  y := y - CASE WHEN m <= 2 THEN 1 ELSE 0 END;
  era := (CASE WHEN y >= 0 THEN y ELSE y - 399 END) / 400;
  yoe := y - era * 400;
  doy := (153 * (m + CASE WHEN m > 2 THEN -3 ELSE 9 END) + 2) / 5 + d - 1;
  days := era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
  RETURN ARRAY[days * 86400 + coalesce(p[4]::bigint, 0) * 3600 + coalesce(p[5]::bigint, 0) * 60 + coalesce(p[6]::bigint, 0),
               p[1]::bigint, m];
END $f$;
CREATE FUNCTION public.datediff(unit text, a text, b text) RETURNS bigint LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE u text := lower(unit); pa bigint[]; pb bigint[]; da bigint; db bigint;
BEGIN
  pa := public.vanta_parts(a); pb := public.vanta_parts(b);
  IF pa IS NULL OR pb IS NULL THEN RETURN NULL; END IF;
  da := floor(pa[1] / 86400.0); db := floor(pb[1] / 86400.0);
  IF u IN ('d', 'dd', 'day', 'y', 'dy') THEN RETURN db - da;
  ELSIF u IN ('wk', 'ww', 'week') THEN RETURN (db + 4) / 7 - (da + 4) / 7;
  ELSIF u IN ('hh', 'hour') THEN RETURN pb[1] / 3600 - pa[1] / 3600;
  ELSIF u IN ('mi', 'n', 'minute') THEN RETURN pb[1] / 60 - pa[1] / 60;
  ELSIF u IN ('ss', 's', 'second') THEN RETURN pb[1] - pa[1];
  ELSIF u IN ('m', 'mm', 'month') THEN RETURN (pb[2] * 12 + pb[3]) - (pa[2] * 12 + pa[3]);
  ELSIF u IN ('yy', 'yyyy', 'year') THEN RETURN pb[2] - pa[2];
  END IF;
  RAISE EXCEPTION 'DateDiff: unknown unit';
END $f$;
CREATE FUNCTION public.sql_text(v text) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT v $f$;
CREATE FUNCTION public.sql_text(v bigint) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT v::text $f$;
CREATE FUNCTION public.sql_text(v double precision) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT v::text $f$;
CREATE FUNCTION public.sql_text(v numeric) RETURNS text LANGUAGE sql IMMUTABLE AS $f$ SELECT v::text $f$;
CREATE FUNCTION public.f_客户价格(store bigint, customer bigint, goods bigint, flag bigint) RETURNS double precision
LANGUAGE sql STABLE AS $f$
  SELECT coalesce(
    (SELECT P.价格 FROM public.价格方案明细 P, public.客户信息 C
      WHERE C.ID = customer AND P.价格方案ID = C.价格方案ID AND P.商品ID = goods AND P.价格 IS NOT NULL LIMIT 1),
    (SELECT 最后售价 FROM public.综合库存 WHERE 分店ID = store AND 商品ID = goods AND 最后售价 IS NOT NULL LIMIT 1),
    0)
$f$;
)SQL";

// A regular expression matching any character GBK cannot encode: the complement of every
// character it can (as the gateway's own conversion sees them), as ranges of \uXXXX.
std::string notGbkPattern()
{
    std::string pattern = "[^\\u0001-\\u007f";
    auto escape = [](unsigned cp) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", cp);
        return std::string(buf);
    };
    auto encodable = [](unsigned cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return false;
        std::string utf8;
        if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | (cp >> 6));
        } else {
            utf8 += static_cast<char>(0xE0 | (cp >> 12));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        try {
            gbk::fromUtf8(utf8);
            return true;
        } catch (const Error&) {
            return false;
        }
    };
    for (unsigned cp = 0x80; cp <= 0xFFFF; ++cp) {
        if (!encodable(cp))
            continue;
        unsigned last = cp;
        while (last < 0xFFFF && encodable(last + 1))
            ++last;
        pattern += escape(cp);
        if (last > cp)
            pattern += "-" + escape(last);
        cp = last;
    }
    return pattern + "]";
}

std::string schemaOf(const TableDef& t)
{
    return std::string(t.name) == "职员信息" ? "vanta" : "public";
}

std::string randomSecret()
{
    unsigned char raw[24];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    return hex;
}

std::string quotedIdent(PGconn* c, const std::string& s)
{
    char* q = PQescapeIdentifier(c, s.c_str(), s.size());
    std::string out = q ? q : "";
    PQfreemem(q);
    return out;
}

std::string quotedLiteral(PGconn* c, const std::string& s)
{
    char* q = PQescapeLiteral(c, s.c_str(), s.size());
    std::string out = q ? q : "";
    PQfreemem(q);
    return out;
}

// Connects to the URL's database, creating it first when the server says it does not exist.
PGconn* openOrCreate(const std::string& url)
{
    try {
        return pgOpen(url, {}, {});
    } catch (const Error& e) {
        PQconninfoOption* opts = PQconninfoParse(url.c_str(), nullptr);
        std::string name;
        for (auto* o = opts; o && o->keyword; ++o)
            if (std::string(o->keyword) == "dbname" && o->val)
                name = o->val;
        PQconninfoFree(opts);
        if (name.empty() || std::string(e.what()).find("does not exist") == std::string::npos)
            throw;
        // The same server, its maintenance database (the second dbname overrides the URL's).
        const char* keys[] = {"dbname", "connect_timeout", "dbname", nullptr};
        const char* values[] = {url.c_str(), "10", "postgres", nullptr};
        PGconn* maint = PQconnectdbParams(keys, values, 1);
        if (PQstatus(maint) != CONNECTION_OK) {
            PQfinish(maint);
            throw;
        }
        PgConnection m(maint);
        m.exec("CREATE DATABASE " + quotedIdent(maint, name) + " ENCODING 'UTF8' TEMPLATE template0");
        std::cout << "Database " << name << " created\n";
        return pgOpen(url, {}, {});
    }
}

} // namespace

void PgStorage::initialize(const std::string& url, const std::string& accountSet, bool force, bool demo, int scale,
                           bool storesApart)
{
    if (sodium_init() < 0)
        throw Error("无法初始化密码模块。");
    auto start = std::chrono::steady_clock::now();
    PgConnection db(openOrCreate(url));
    PGconn* c = db.raw();
    const std::string dbName = PQdb(c);
    db.exec("SET client_min_messages = warning");
    if (db.scalar(std::string("SELECT to_regclass('vanta.") + kMetaTable + "') IS NOT NULL") == "t" && !force)
        throw Error("database " + dbName + " already holds a server database (use --force to replace it)");

    // The roles the requests run as; their passwords are random and kept in the gateway's own table.
    std::string safe;
    for (char ch : dbName)
        safe += std::isalnum(static_cast<unsigned char>(ch)) ? lowerAscii(ch) : '_';
    const std::string roles[2] = {"vanta_" + safe.substr(0, 40) + "_read", "vanta_" + safe.substr(0, 40) + "_write"};
    const std::string passwords[2] = {randomSecret(), randomSecret()};

    db.exec("BEGIN");
    db.exec("DROP SCHEMA IF EXISTS vanta CASCADE; DROP SCHEMA IF EXISTS public CASCADE; CREATE SCHEMA public; "
            "CREATE SCHEMA vanta; SET search_path = vanta, public");
    for (int i = 0; i < 2; ++i) {
        const std::string role = quotedIdent(c, roles[i]);
        const bool exists = db.scalar("SELECT 1 FROM pg_roles WHERE rolname=" + quotedLiteral(c, roles[i])) == "1";
        db.exec(std::string(exists ? "ALTER" : "CREATE") + " ROLE " + role + " LOGIN NOINHERIT NOCREATEDB NOCREATEROLE PASSWORD " +
                quotedLiteral(c, passwords[i]));
    }
    db.exec("CREATE EXTENSION IF NOT EXISTS citext WITH SCHEMA public");
    db.exec("CREATE DOMAIN public.vanta_datetime AS text; CREATE DOMAIN public.vanta_yesno AS smallint;");
    std::ostringstream ddl;
    for (const TableDef& t : serverTables()) {
        ddl << "CREATE TABLE " << schemaOf(t) << "." << t.name << " (ID bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
        for (const Column& col : columnsOf(t))
            ddl << ", " << pgColumn(col);
        ddl << ")";
        // Every sale updates stock rows: room on each page lets an update stay on its page without
        // new index entries (fewer writes, fewer conflicts between serializable batches).
        if (std::string(t.name) == "商品库存" || std::string(t.name) == "综合库存")
            ddl << " WITH (fillfactor = 80)";
        ddl << ";";
    }
    ddl << serverIndexes();
    ddl << "CREATE TABLE vanta." << kMetaTable << " (名称 text PRIMARY KEY, 值 text);";
    ddl << "CREATE TABLE vanta." << kCounterTable << " (种类 text, 日期 text, 计数 bigint, PRIMARY KEY (种类, 日期));";
    ddl << kFunctions;
    // New numbers in one statement: the counter row locked by the increment until the commit,
    // numbers already used by a document skipped.
    // The session check of a batch, in the batch's own transaction: the write role may call it but
    // never read the staff table. Raises VA002 for a disabled member, VA001 for one removed or
    // given a new password since the login.
    ddl << "CREATE FUNCTION public.vanta_staff_check(member bigint, hash text) RETURNS void LANGUAGE plpgsql "
           "SECURITY DEFINER SET search_path = vanta, pg_temp AS $f$ DECLARE flag smallint; stored text; BEGIN "
           "SELECT 停用, 密码 INTO flag, stored FROM vanta.职员信息 WHERE ID = member; "
           "IF NOT FOUND THEN RAISE EXCEPTION 'session ended' USING ERRCODE = 'VA001'; END IF; "
           "IF flag <> 0 THEN RAISE EXCEPTION 'staff disabled' USING ERRCODE = 'VA002'; END IF; "
           "IF stored IS DISTINCT FROM hash THEN RAISE EXCEPTION 'session ended' USING ERRCODE = 'VA001'; END IF; "
           "END $f$; REVOKE ALL ON FUNCTION public.vanta_staff_check(bigint, text) FROM PUBLIC;";
    // Refuses a table query's row larger than its answer may be, in the server, before it is sent.
    ddl << "CREATE FUNCTION public.vanta_row_too_large() RETURNS boolean LANGUAGE plpgsql VOLATILE AS $f$ BEGIN "
           "RAISE EXCEPTION 'row too large' USING ERRCODE = 'VA003'; END $f$;";
    ddl << "CREATE FUNCTION vanta.next_number(kind text, day text) RETURNS text LANGUAGE plpgsql AS $f$ "
           "DECLARE n bigint; number text; BEGIN LOOP "
           "INSERT INTO vanta." << kCounterTable << " (种类,日期,计数) VALUES (kind, day, 1) ON CONFLICT (种类,日期) "
           "DO UPDATE SET 计数 = vanta." << kCounterTable << ".计数 + 1 RETURNING 计数 INTO n; "
           "number := kind || '-' || day || '-' || lpad(n::text, greatest(4, length(n::text)), '0'); "
           "IF NOT EXISTS (SELECT 1 FROM public.进销单据 WHERE 单据编号 = number) "
           "AND NOT EXISTS (SELECT 1 FROM public.收付款单 WHERE 单据编号 = number) THEN RETURN number; END IF; "
           "END LOOP; END $f$;";
    db.exec(ddl.str());
    {
        auto st = db.prepare(std::string("INSERT INTO vanta.") + kMetaTable + " VALUES (?1, ?2)");
        st->bind(1, std::string("帐套")).bind(2, accountSet).run();
        st->bind(1, std::string("读取角色")).bind(2, roles[0]).run();
        st->bind(1, std::string("读取密码")).bind(2, passwords[0]).run();
        st->bind(1, std::string("写入角色")).bind(2, roles[1]).run();
        st->bind(1, std::string("写入密码")).bind(2, passwords[1]).run();
        if (storesApart) {
            st->bind(1, std::string(kStoresApartKey)).bind(2, std::string("1")).run();
            st->bind(1, std::string(kStoresSecretKey)).bind(2, randomSecret()).run();
        }
    }
    if (demo) {
        db.setBulk(true);
        auto counts = seedDemoShop(db, scale);
        db.setBulk(false);
        std::cout << "Demo shop seeded: " << counts.goods << " goods, " << counts.customers << " customers, "
                  << counts.stockRows << " stock rows, " << counts.documents << " documents\n";
    }

    // Triggers keep dates ISO text and yes/no values 0/1 whatever form a statement used, and text
    // GBK can hold.
    std::ostringstream after;
    after << "CREATE FUNCTION public.vanta_not_gbk(t text) RETURNS boolean LANGUAGE sql IMMUTABLE AS $f$ SELECT t ~ '"
          << notGbkPattern() << "' $f$;";
    for (const TableDef& t : serverTables()) {
        const std::string table = schemaOf(t) + "." + t.name;
        after << "SELECT setval(pg_get_serial_sequence('" << table << "', 'id'), coalesce(max(ID), 0) + 1, false) FROM " << table
              << ";";
        std::string body;
        for (const Column& col : columnsOf(t)) {
            if (col.type == "DATETIME")
                body += "NEW." + col.name + " := public.vanta_date(NEW." + col.name + ");";
            else if (col.type == "BOOLEAN")
                body += "NEW." + col.name + " := CASE WHEN NEW." + col.name + " IS NULL THEN NULL WHEN NEW." + col.name +
                        " <> 0 THEN 1 ELSE 0 END;";
            else if (col.type == "TEXT" && schemaOf(t) == "public")
                // The client reads everything back in GBK: text it cannot hold is refused, naming the
                // column; an update is judged by what it changes.
                body += "IF (TG_OP = 'INSERT' OR NEW." + col.name + " IS DISTINCT FROM OLD." + col.name + ") AND public.vanta_not_gbk(NEW." +
                        col.name + ") THEN RAISE EXCEPTION '" + t.name + "." + col.name +
                        " 含有 GBK 无法表示的字符。' USING ERRCODE = 'VA004'; END IF;";
        }
        if (body.empty())
            continue;
        const std::string fn = schemaOf(t) + "." + t.name + "_规范";
        after << "CREATE FUNCTION " << fn << "() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN " << body
              << " RETURN NEW; END $f$;";
        after << "CREATE TRIGGER " << t.name << "_规范 BEFORE INSERT OR UPDATE ON " << table << " FOR EACH ROW EXECUTE FUNCTION "
              << fn << "();";
    }
    db.exec(after.str());

    // Clients see the staff through a view without the password column.
    std::string cols = "ID";
    for (const TableDef& t : serverTables())
        if (std::string(t.name) == "职员信息")
            for (const Column& col : columnsOf(t))
                cols += ", " + (col.name == "密码" ? std::string("NULL::text AS 密码") : col.name);
    db.exec("CREATE VIEW public.职员信息 AS SELECT " + cols + " FROM vanta.职员信息");

    const std::string reader = quotedIdent(c, roles[0]), writer = quotedIdent(c, roles[1]);
    db.exec("REVOKE ALL ON SCHEMA vanta FROM PUBLIC; REVOKE CREATE ON SCHEMA public FROM PUBLIC; "
            "REVOKE TEMPORARY ON DATABASE " + quotedIdent(c, dbName) + " FROM PUBLIC; "
            "GRANT CONNECT ON DATABASE " + quotedIdent(c, dbName) + " TO " + reader + ", " + writer + "; "
            "GRANT USAGE ON SCHEMA public TO " + reader + ", " + writer + "; "
            "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + reader + "; "
            "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + writer + "; "
            "REVOKE INSERT, UPDATE, DELETE ON public.职员信息 FROM " + writer + "; "
            "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + writer + "; "
            "GRANT EXECUTE ON FUNCTION public.vanta_staff_check(bigint, text) TO " + writer + ";");
    if (storesApart)
        db.exec(storesApartSql(writer));
    // Functions that hold server resources beyond a request (advisory locks fill the cluster's
    // lock table; notifications and large objects outlive it) or reach other sessions (their
    // statements, cancelling or ending their backends): nobody below a superuser calls them in
    // this database. Only the functions' owner, a superuser, may revoke them; otherwise the
    // gateway's own check of the statements stands alone.
    if (db.scalar("SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user") == "t")
        db.exec(R"SQL(DO $f$ DECLARE f regprocedure; BEGIN
  FOR f IN SELECT p.oid::regprocedure FROM pg_catalog.pg_proc p
    WHERE p.pronamespace = 'pg_catalog'::regnamespace
      AND (p.proname LIKE 'pg\_advisory\_%' OR p.proname LIKE 'pg\_try\_advisory\_%'
           OR p.proname IN ('pg_terminate_backend', 'pg_cancel_backend', 'pg_stat_get_activity',
                            'pg_stat_get_backend_activity', 'pg_notify', 'lo_create', 'lo_creat', 'lo_from_bytea',
                            'lo_import', 'lo_export', 'lo_unlink', 'query_to_xml', 'query_to_xmlschema',
                            'query_to_xml_and_xmlschema', 'cursor_to_xml'))
      AND p.proname <> 'pg_advisory_unlock_all'
  LOOP EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f); END LOOP;
END $f$)SQL");
    else
        std::cout << "Note: " << PQuser(c) << " is not a superuser: advisory locks, other sessions' statements and "
                     "signals to other backends stay callable in the database; the gateway refuses them in the "
                     "statements it runs\n";
    db.exec("COMMIT");
    db.exec("ANALYZE");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "Server database " << dbName << " (PostgreSQL) created for account set " << accountSet << " in " << secs
              << " s" << (storesApart ? "; stores kept apart (each session writes only its own store's rows)" : "") << "\n";
}

} // namespace vanta::gateway
