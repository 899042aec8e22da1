# The blank Ledo.db every program folder ships with, built from the schema and keyed with the
# installation's password.
set(VANTA_LEDO_DB ${CMAKE_BINARY_DIR}/Ledo.db)
add_custom_command(OUTPUT ${VANTA_LEDO_DB}
  COMMAND ledo-initdb --key ${VANTA_LOCAL_DB_PASSWORD} ${PROJECT_SOURCE_DIR}/data/ledo_schema.sql ${VANTA_LEDO_DB}
  DEPENDS ledo-initdb ${PROJECT_SOURCE_DIR}/data/ledo_schema.sql
  COMMENT "Writing the blank Ledo.db"
  VERBATIM)
add_custom_target(ledo_db ALL DEPENDS ${VANTA_LEDO_DB})
