// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: The Velotip developers
#pragma once
// libpq's functions, taken from the system's libpq.so.5 only when the records are kept on a
// PostgreSQL server: a machine that keeps them itself never maps it. libpq-fe.h gives the
// types and signatures; nothing links the library itself.
#include <libpq-fe.h>
#include <string>

struct PqApi {
    decltype(&PQconnectStart) connectStart;
    decltype(&PQconnectPoll) connectPoll;
    decltype(&PQstatus) status;
    decltype(&PQsocket) socket;
    decltype(&PQerrorMessage) errorMessage;
    decltype(&PQconnectionUsedPassword) connectionUsedPassword;
    decltype(&PQfinish) finish;
    decltype(&PQsetErrorVerbosity) setErrorVerbosity;
    decltype(&PQsetnonblocking) setnonblocking;
    decltype(&PQsendQueryParams) sendQueryParams;
    decltype(&PQflush) flush;
    decltype(&PQconsumeInput) consumeInput;
    decltype(&PQisBusy) isBusy;
    decltype(&PQgetResult) getResult;
    decltype(&PQresultStatus) resultStatus;
    decltype(&PQresultErrorField) resultErrorField;
    decltype(&PQresultErrorMessage) resultErrorMessage;
    decltype(&PQntuples) ntuples;
    decltype(&PQnfields) nfields;
    decltype(&PQgetvalue) getvalue;
    decltype(&PQgetisnull) getisnull;
    decltype(&PQclear) clear;
    decltype(&PQconninfoParse) conninfoParse;
    decltype(&PQconninfoFree) conninfoFree;
    decltype(&PQfreemem) freemem;
};

// The functions, loading the library on the first call; null when it cannot be loaded.
const PqApi* LoadPq();
