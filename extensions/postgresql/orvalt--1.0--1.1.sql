-- Version 1.1: the functions again, with a layout (modern or classic) and,
-- for the modern layout, a line width. The layout has no default, so that
-- orvalt_format(sql) and every other call of version 1.0 still means the
-- classic layout: an index or a stored expression over it keeps its values.
-- Like those of version 1.0, these are immutable and parallel safe.
\echo Use "ALTER EXTENSION orvalt UPDATE TO '1.1'" to load this file. \quit

CREATE FUNCTION orvalt_format(sql text, layout text, width int DEFAULT 100,
                              dialect text DEFAULT 'standard')
RETURNS text
AS 'MODULE_PATHNAME', 'orvalt_format_in_layout'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION orvalt_format(text, text, int, text) IS
'the text laid out in a layout (modern: every statement, at a line width of 1 or more; classic: as orvalt_format(sql)) in a dialect';

CREATE FUNCTION orvalt_check(sql text, layout text, width int DEFAULT 100,
                             dialect text DEFAULT 'standard')
RETURNS TABLE(code int, formatted text, reports text[], statements int, unchanged int)
AS 'MODULE_PATHNAME', 'orvalt_check_in_layout'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 1;

COMMENT ON FUNCTION orvalt_check(text, text, int, text) IS
'the whole answer in a layout: code, text, reports; for the modern layout also the statements seen and those passed through unchanged';

CREATE FUNCTION orvalt_locate(sql text, "position" int, layout text, width int DEFAULT 100,
                              dialect text DEFAULT 'standard')
RETURNS TABLE(line int, col int)
AS 'MODULE_PATHNAME', 'orvalt_locate_in_layout'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE ROWS 1;

COMMENT ON FUNCTION orvalt_locate(text, int, text, int, text) IS
'line and column of the text laid out in a layout where a character position of the text (1-based) lies';

-- The shape of a statement, as orvalt digest groups an audit trail: its
-- constants as $1, $2, ..., lists of constants as one item, no comments; and
-- the shape's 64-bit fingerprint, the same as the tool's (as a signed
-- bigint). Both are immutable and parallel safe.
CREATE FUNCTION orvalt_normalize(sql text, dialect text DEFAULT 'standard')
RETURNS text
AS 'MODULE_PATHNAME', 'orvalt_normalize'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION orvalt_normalize(text, text) IS
'the shape of the statement: constants as $1, $2, ..., a list of constants as its first item and ..., comments dropped';

CREATE FUNCTION orvalt_fingerprint(sql text, dialect text DEFAULT 'standard')
RETURNS bigint
AS 'MODULE_PATHNAME', 'orvalt_fingerprint'
LANGUAGE C IMMUTABLE STRICT PARALLEL SAFE;

COMMENT ON FUNCTION orvalt_fingerprint(text, text) IS
'the 64-bit fingerprint of the statement''s shape, as orvalt digest shows it (to_hex gives its digits)';
