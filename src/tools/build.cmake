# The updater program keeps the name the client starts it by.
set_target_properties(update PROPERTIES OUTPUT_NAME Update)
