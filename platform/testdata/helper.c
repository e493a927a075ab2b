/* Returns a fixed 41, to which tavro_dep_probe_value() adds 1, giving 42. */
int tavro_dep_helper_value(void) { return 41; }
