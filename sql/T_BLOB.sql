-- The objects that the tool inserts into: run by isql-fb right after CREATE DATABASE
-- (scripts/create-database.sh), and compiled into blob-insert-bench for its --create. Plain DDL:
-- each statement ends with ";", comments are whole lines.
CREATE TABLE T_BLOB (
  ID    INTEGER NOT NULL PRIMARY KEY,
  BLOB1 BLOB SUB_TYPE 0,
  BLOB2 BLOB SUB_TYPE 0,
  BLOB3 BLOB SUB_TYPE 0,
  BLOB4 BLOB SUB_TYPE 0
);

CREATE SEQUENCE GEN_BLOB_ID;

COMMIT;
