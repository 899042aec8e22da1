// ledo-initdb: writes a blank, encrypted Ledo.db from the schema file.
//   ledo-initdb [--key KEY] SCHEMA.sql OUT.db
// Without --key the installation's password is used.
#include "base/error.h"
#include "localdb/localdatabase.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv)
{
    std::string key = VANTA_LOCAL_DB_PASSWORD;
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--key") == 0) {
        key = argv[i + 1];
        i += 2;
    }
    if (argc - i != 2) {
        std::cerr << "usage: ledo-initdb [--key KEY] SCHEMA.sql OUT.db\n";
        return 2;
    }
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
        std::cerr << "ledo-initdb: cannot read " << argv[i] << "\n";
        return 1;
    }
    std::ostringstream schema;
    schema << in.rdbuf();
    try {
        vanta::db::createLocalDatabase(argv[i + 1], key, schema.str());
    } catch (const vanta::Error& e) {
        std::cerr << "ledo-initdb: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
