/* A library that needs another one (libtavro_dep_helper.so) found only
 * through the loader's search folders. */
int tavro_dep_helper_value(void);
int tavro_dep_probe_value(void) { return tavro_dep_helper_value() + 1; }
