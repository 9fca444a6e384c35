/*
 * Runs the shared listener cases against a PostgreSQL database over ODBC.
 */
#include "ListenerCases.h"

using namespace relaytest;

XW_INSTANTIATE_LISTENER_CASES(PostgresOdbc, (Backend{"PostgresOdbc", makePostgresDatabase}));
