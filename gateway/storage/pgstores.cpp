#include "pgstores.h"

#include "schema.h"

#include <sodium.h>

#include <sstream>

namespace vanta::gateway {

std::string storesApartSql(const std::string& writer)
{
    std::ostringstream sql;
    // The staff member the batch's settings name, when its token is right and it is not disabled.
    sql << "CREATE FUNCTION public.vanta_session_member() RETURNS bigint LANGUAGE sql STABLE SECURITY DEFINER "
           "SET search_path = pg_catalog, pg_temp AS $f$ "
           "SELECT S.ID FROM vanta.职员信息 S, vanta.帐套信息 K "
           "WHERE S.ID = (SELECT CASE WHEN current_setting('vanta.member', true) ~ '^[0-9]{1,18}$' "
           "THEN current_setting('vanta.member', true)::bigint END) AND S.停用 = 0 AND K.名称 = '"
        << kStoresSecretKey
        << "' AND encode(sha256(convert_to(K.值 || ':' || S.ID::text, 'UTF8')), 'hex') = current_setting('vanta.token', true) "
           "$f$;";
    // Rows of the store (Null: rows of no store, shared by all): the member's own store, or any
    // when the member's store is the head office.
    sql << "CREATE FUNCTION public.vanta_may_write(store bigint) RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER "
           "SET search_path = pg_catalog, pg_temp AS $f$ "
           "SELECT coalesce((SELECT M.总公司 <> 0 FROM public.门店信息 M WHERE M.ID = S.分店ID), false) OR S.分店ID = store "
           "FROM vanta.职员信息 S WHERE S.ID = public.vanta_session_member() $f$;";
    // The right to keep staff: a granted 职员信息 of one of the member's roles ("|1|3|" or "1").
    sql << "CREATE FUNCTION public.vanta_may_keep_staff() RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER "
           "SET search_path = pg_catalog, pg_temp AS $f$ "
           "SELECT EXISTS (SELECT 1 FROM public.权限 P WHERE P.名称 = '职员信息' AND P.打开 <> 0 AND "
           "position('|' || P.角色ID::text || '|' IN '|' || btrim(coalesce(S.角色, ''), '|') || '|') > 0) "
           "FROM vanta.职员信息 S WHERE S.ID = public.vanta_session_member() $f$;";
    for (const char* fn : {"vanta_session_member()", "vanta_may_write(bigint)", "vanta_may_keep_staff()"})
        sql << "REVOKE ALL ON FUNCTION public." << fn << " FROM PUBLIC; GRANT EXECUTE ON FUNCTION public." << fn << " TO "
            << writer << ";";

    for (const TableDef& t : serverTables()) {
        const std::string name = t.name;
        if (name == "职员信息")
            continue; // not writable by the roles at all
        const std::string cols = std::string(",") + t.columns;
        std::string rule;
        if (name == "门店信息")
            rule = "public.vanta_may_write(ID)";
        else if (name == "权限" || name == "角色")
            rule = "public.vanta_may_keep_staff()";
        else if (name == "库存锁定")
            rule = "public.vanta_may_write((SELECT W.分店ID FROM public.仓库 W WHERE W.ID = public.库存锁定.仓库ID))";
        else if (cols.find(", 分店ID ") != std::string::npos || cols.find(",分店ID ") != std::string::npos)
            rule = "public.vanta_may_write(分店ID)";
        else
            rule = "public.vanta_may_write(NULL)"; // shared lists: the head office's
        const std::string table = "public." + name;
        sql << "ALTER TABLE " << table << " ENABLE ROW LEVEL SECURITY;"
            << "CREATE POLICY 读取 ON " << table << " FOR SELECT USING (true);"
            << "CREATE POLICY 新增 ON " << table << " FOR INSERT WITH CHECK (" << rule << ");"
            << "CREATE POLICY 修改 ON " << table << " FOR UPDATE USING (" << rule << ") WITH CHECK (" << rule << ");"
            << "CREATE POLICY 删除 ON " << table << " FOR DELETE USING (" << rule << ");";
    }
    return sql.str();
}

std::string storeToken(const std::string& secret, long long member)
{
    const std::string text = secret + ":" + std::to_string(member);
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

} // namespace vanta::gateway
