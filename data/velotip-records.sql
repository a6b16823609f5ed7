-- SPDX-License-Identifier: GPL-3.0-or-later
-- SPDX-FileCopyrightText: The Velotip developers
-- The tables of a classroom's records on a PostgreSQL server, the roles that use them and the
-- teachers' view. Run once per room by a superuser (on Debian, the system user postgres), in
-- the database that keeps that room's records:
--   sudo -u postgres createdb velotip
--   sudo -u postgres psql -d velotip -v ON_ERROR_STOP=1 -f /usr/share/velotip/velotip-records.sql
--   sudo -u postgres psql -c "ALTER ROLE velotip_writer PASSWORD '...'"
-- Roles belong to the whole server, not to one database: they are made only where missing, so
-- a second room's database takes the same ones. velotip_owner owns the tables and never logs
-- in; velotip_writer, the role every machine's velotip-records logs in as, may read, add,
-- change and delete records and nothing else; velotip_reader, given to teachers' own roles,
-- may read the view velotip.records alone. Velotip itself never creates or alters anything here.
BEGIN;

DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'velotip_owner') THEN
        CREATE ROLE velotip_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'velotip_writer') THEN
        CREATE ROLE velotip_writer LOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'velotip_reader') THEN
        CREATE ROLE velotip_reader NOLOGIN;
    END IF;
END
$$;

CREATE SCHEMA velotip AUTHORIZATION velotip_owner;
REVOKE ALL ON SCHEMA velotip FROM PUBLIC;
GRANT USAGE ON SCHEMA velotip TO velotip_writer, velotip_reader;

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

-- The stored byte forms as plain values; NULL where a value is missing or of another form.
CREATE FUNCTION velotip.int32_of(type integer, data bytea) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN type = 4 AND length(data) = 4 THEN
        (get_byte(data, 3)::bit(8) || get_byte(data, 2)::bit(8) ||
         get_byte(data, 1)::bit(8) || get_byte(data, 0)::bit(8))::bit(32)::integer
    END
$$;

CREATE FUNCTION velotip.double_of(type integer, data bytea) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE
        WHEN bits IS NULL THEN NULL
        WHEN exponent = 2047 THEN
            CASE WHEN fraction <> 0 THEN 'NaN'::float8
                 WHEN negative THEN '-Infinity'::float8 ELSE 'Infinity'::float8 END
        ELSE (CASE WHEN negative THEN -1 ELSE 1 END) *
             (CASE WHEN exponent = 0 THEN 0 ELSE 1 END + fraction::float8 / 4503599627370496) *
             power(2::float8, greatest(exponent, 1) - 1023)
    END
    FROM (SELECT bits, substring(bits FROM 1 FOR 1) = B'1' AS negative,
                 substring(bits FROM 2 FOR 11)::integer AS exponent,
                 substring(bits FROM 13 FOR 52)::bigint AS fraction
          FROM (SELECT CASE WHEN type = 3 AND length(data) = 8 THEN
                    get_byte(data, 7)::bit(8) || get_byte(data, 6)::bit(8) ||
                    get_byte(data, 5)::bit(8) || get_byte(data, 4)::bit(8) ||
                    get_byte(data, 3)::bit(8) || get_byte(data, 2)::bit(8) ||
                    get_byte(data, 1)::bit(8) || get_byte(data, 0)::bit(8)
                END AS bits) AS b) AS f
$$;

CREATE FUNCTION velotip.name_of(type integer, data bytea) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
    SELECT CASE WHEN type IN (1, 2) THEN
        convert_from(substring(data FROM 1 FOR coalesce(nullif(position('\x00'::bytea IN data), 0),
                                                         length(data) + 1) - 1), 'WIN1252')
    END
$$;

-- One row a level with records: the teachers' reading of the room's records.
CREATE VIEW velotip.records AS
SELECT l.level,
       velotip.int32_of(s.type, s.data) AS speed,
       velotip.name_of(sh.type, sh.data) AS speed_holder,
       velotip.double_of(r.type, r.data) AS error_rate,
       velotip.name_of(rh.type, rh.data) AS error_holder
FROM velotip.levels l
LEFT JOIN velotip.level_values s ON s.level = l.level AND s.name = 'Record'
LEFT JOIN velotip.level_values sh ON sh.level = l.level AND sh.name = 'Vname'
LEFT JOIN velotip.level_values r ON r.level = l.level AND r.name = 'RateError'
LEFT JOIN velotip.level_values rh ON rh.level = l.level AND rh.name = 'Ename'
ORDER BY array_position(ARRAY['Easy', 'Medium', 'Hard'], l.level);

ALTER TABLE velotip.levels OWNER TO velotip_owner;
ALTER TABLE velotip.level_values OWNER TO velotip_owner;
ALTER FUNCTION velotip.int32_of(integer, bytea) OWNER TO velotip_owner;
ALTER FUNCTION velotip.double_of(integer, bytea) OWNER TO velotip_owner;
ALTER FUNCTION velotip.name_of(integer, bytea) OWNER TO velotip_owner;
ALTER VIEW velotip.records OWNER TO velotip_owner;
REVOKE ALL ON velotip.levels, velotip.level_values, velotip.records FROM PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON velotip.levels, velotip.level_values TO velotip_writer;
GRANT SELECT ON velotip.records TO velotip_reader;

COMMIT;
