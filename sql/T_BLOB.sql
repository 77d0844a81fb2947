-- The objects that the tool inserts into. Run by isql-fb right after CREATE DATABASE
-- (see scripts/create-database.sh); the tool itself never creates them.
CREATE TABLE T_BLOB (
  ID    INTEGER NOT NULL PRIMARY KEY,
  BLOB1 BLOB SUB_TYPE 0,
  BLOB2 BLOB SUB_TYPE 0,
  BLOB3 BLOB SUB_TYPE 0,
  BLOB4 BLOB SUB_TYPE 0
);

CREATE SEQUENCE GEN_BLOB_ID;

COMMIT;
