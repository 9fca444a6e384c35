/*
 * Runs the shared listener cases on databases that makeSqliteDatabase creates.
 */
#include "ListenerCases.h"

using namespace relaytest;

XW_INSTANTIATE_LISTENER_CASES(SqliteOdbc, (Backend{"SqliteOdbc", makeSqliteDatabase}));
