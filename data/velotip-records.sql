-- SPDX-License-Identifier: GPL-3.0-or-later
-- SPDX-FileCopyrightText: The Velotip developers
-- The tables of a classroom's records on a PostgreSQL server, and the two roles that use them.
-- Run once by the database's owner or a superuser, in the database that keeps the records:
--   createdb velotip
--   psql -d velotip -v ON_ERROR_STOP=1 -f /usr/share/velotip/velotip-records.sql
--   psql -d velotip -c "ALTER ROLE velotip_writer PASSWORD '...'"
-- velotip_owner owns the tables and never logs in; velotip_writer, the role every machine's
-- velotip-records logs in as, may read, add, change and delete records and nothing else.
-- Velotip itself never creates or alters anything here.
BEGIN;

CREATE ROLE velotip_owner NOLOGIN;
CREATE ROLE velotip_writer LOGIN;

CREATE SCHEMA velotip AUTHORIZATION velotip_owner;
REVOKE ALL ON SCHEMA velotip FROM PUBLIC;
GRANT USAGE ON SCHEMA velotip TO velotip_writer;

-- A level's key: present once any record of the level was stored.
CREATE TABLE velotip.levels (
    level text PRIMARY KEY CHECK (level IN ('Easy', 'Medium', 'Hard'))
);

-- The level's values with their types and bytes, as a machine's own store keeps them:
-- Record (type 4, a 32-bit little-endian integer, characters a minute), RateError (type 3,
-- an 8-byte little-endian double, percent), Vname and Ename (type 1, the holder's name in
-- Windows-1252 and one NUL byte).
CREATE TABLE velotip.level_values (
    level text NOT NULL REFERENCES velotip.levels ON DELETE CASCADE,
    name text NOT NULL CHECK (name IN ('Record', 'RateError', 'Vname', 'Ename')),
    type integer NOT NULL CHECK (type >= 0),
    data bytea NOT NULL CHECK (length(data) <= 65536),
    PRIMARY KEY (level, name)
);

ALTER TABLE velotip.levels OWNER TO velotip_owner;
ALTER TABLE velotip.level_values OWNER TO velotip_owner;
REVOKE ALL ON velotip.levels, velotip.level_values FROM PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON velotip.levels, velotip.level_values TO velotip_writer;

COMMIT;
