#!/usr/bin/env python3
"""Calls liborvalt16.so through ctypes, as a Python program would.

    python3 python_caller.py path/to/liborvalt16.so
"""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1])
lib.ORVALT.argtypes = [ctypes.c_char_p, ctypes.c_int16, ctypes.c_char_p, ctypes.c_int16,
                       ctypes.c_int16]
lib.ORVALT.restype = ctypes.c_int16
lib.MYBEEP.argtypes = []
lib.MYBEEP.restype = ctypes.c_int16
HOOK = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
lib.ORVALTBEEPHOOK.argtypes = [HOOK, ctypes.c_void_p]
lib.ORVALTBEEPHOOK.restype = None

beeps = []
hook = HOOK(lambda context: beeps.append(context))  # keep a reference while installed
lib.ORVALTBEEPHOOK(hook, None)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


text = ctypes.create_string_buffer(b"select a from t where b in (select c from u) and d=1", 4096)
error = ctypes.create_string_buffer(1024)
rc = lib.ORVALT(text, 4095, error, 1023, 0)
check(rc == 0, f"result 0 expected, got {rc}")
check(text.value == b"select a \r\nfrom t \r\nwhere b in (select c \r\n"
                    b"            from u) \r\n      and d=1", f"formatted text {text.value!r}")
check(error.value == b"", f"empty error buffer, got {error.value!r}")
check(not beeps, "no beep on success")

text = ctypes.create_string_buffer(b"select a,b from t", 21)
rc = lib.ORVALT(text, 20, error, 1023, 0)
check(rc == -1, f"result -1 expected, got {rc}")
check(text.value == b"select a,\r\n       b ", f"cut text {text.value!r}")
check(error.value.endswith(b"Allocate the longer buffer for SQL statement.\r\n"), "truncation report")
check(len(beeps) == 1, "one beep after the report")

lib.ORVALTBEEPHOOK(HOOK(), None)  # back to the default
if failures:
    for f in failures:
        print("python_caller:", f, file=sys.stderr)
    sys.exit(1)
print("python_caller: ok")
