#include "pgstores.h"

#include "schema.h"

#include <sodium.h>

#include <sstream>

namespace vanta::gateway {

std::string storesApartSql(const std::string& writer)
{
    std::ostringstream sql;
    // Each function finds the staff member the batch's settings name, when its token is right and
    // it is not disabled (nobody otherwise, who may write nothing). PL/pgSQL keeps the plans of
    // its statements for the connection's life: a policy calls it for every row it judges.
    const std::string member =
        "DECLARE m text := current_setting('vanta.member', true); ok boolean; BEGIN "
        "IF m IS NULL OR m !~ '^[0-9]{1,18}$' THEN RETURN false; END IF; ";
    const std::string verified = std::string("S.ID = m::bigint AND S.停用 = 0 AND K.名称 = '") + kStoresSecretKey +
                                 "' AND encode(sha256(convert_to(K.值 || ':' || S.ID::text, 'UTF8')), 'hex') = "
                                 "current_setting('vanta.token', true)";
    const std::string head = "CREATE FUNCTION public.";
    const std::string definer = " RETURNS boolean LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$ ";
    // Rows of the store (Null: rows of no store, shared by all): the member's own store, or any
    // when the member's store is the head office.
    sql << head << "vanta_may_write(store bigint)" << definer << member
        << "SELECT coalesce(H.总公司 <> 0, false) OR S.分店ID = store INTO ok FROM vanta.职员信息 S "
           "JOIN vanta.帐套信息 K ON true LEFT JOIN public.门店信息 H ON H.ID = S.分店ID WHERE "
        << verified << "; RETURN coalesce(ok, false); END $f$;";
    // The right to keep staff: a granted 职员信息 of one of the member's roles ("|1|3|" or "1").
    sql << head << "vanta_may_keep_staff()" << definer << member
        << "SELECT EXISTS (SELECT 1 FROM public.权限 P WHERE P.名称 = '职员信息' AND P.打开 <> 0 AND "
           "position('|' || P.角色ID::text || '|' IN '|' || btrim(coalesce(S.角色, ''), '|') || '|') > 0) INTO ok "
           "FROM vanta.职员信息 S, vanta.帐套信息 K WHERE "
        << verified << "; RETURN coalesce(ok, false); END $f$;";
    for (const char* fn : {"vanta_may_write(bigint)", "vanta_may_keep_staff()"})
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
