#!/usr/bin/env bash
# create-database.sh LOCATION: creates a Firebird database with page size 8192 holding T_BLOB and
# GEN_BLOB_ID. LOCATION is a file path (embedded engine) or host:path (a server); the user and
# password come from ISC_USER and ISC_PASSWORD, as isql-fb reads them.
set -euo pipefail
location=${1:?usage: create-database.sh LOCATION}
schema=$(cd "$(dirname "$0")/../sql" && pwd)/T_BLOB.sql
isql-fb -q -bail <<SQL
SET SQL DIALECT 3;
CREATE DATABASE '${location//\'/\'\'}' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;
INPUT '${schema//\'/\'\'}';
SQL
