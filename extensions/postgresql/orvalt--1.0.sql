-- The formatter's functions. All of them are immutable and parallel safe:
-- one call depends on its arguments alone and shares nothing with another,
-- so a parallel query spreads a large table over its workers.
\echo Use "CREATE EXTENSION orvalt" to load this file. \quit

CREATE FUNCTION orvalt_format(sql text)
RETURNS text
AS 'MODULE_PATHNAME', 'orvalt_format'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION orvalt_format(text) IS
'the statement formatted with LF line ends; a refused one unchanged, a cut one cut';

CREATE FUNCTION orvalt_format(sql text, capacity int, dialect text DEFAULT 'standard')
RETURNS text
AS 'MODULE_PATHNAME', 'orvalt_format'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION orvalt_format(text, int, text) IS
'the statement formatted for a text capacity (1 to 32767) in a dialect (standard, mysql, tsql, sqlite)';

CREATE FUNCTION orvalt_check(sql text, capacity int DEFAULT 32767,
                             dialect text DEFAULT 'standard')
RETURNS TABLE(code int, formatted text, reports text[])
AS 'MODULE_PATHNAME', 'orvalt_check'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 1;

COMMENT ON FUNCTION orvalt_check(text, int, text) IS
'the formatter''s whole answer: code 0 formatted, -1 cut, -2 refused; the text; the reports';

CREATE FUNCTION orvalt_locate(sql text, "position" int)
RETURNS TABLE(line int, col int)
AS 'MODULE_PATHNAME', 'orvalt_locate'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 1;

COMMENT ON FUNCTION orvalt_locate(text, int) IS
'line and column of the formatted statement where a character position of the statement (1-based, as the server reports errors) lies';
