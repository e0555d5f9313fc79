"""Threads format at once: the GIL is released and every call owns its state."""

import threading

import orvalt
from conftest import generated


def long_statement(parts):
    # Long enough that format() and check() release the GIL for it.
    return " union ".join(s for s in parts if s.startswith("select"))


def test_eight_threads_give_what_one_gives():
    statements = generated(1000, seed=18)
    statements[::50] = [long_statement(statements[i : i + 40]) for i in range(0, 1000, 50)]
    assert sum(len(s) > 10_000 for s in statements) >= 10
    # str and bytes, and a cut or a refusal now and then, in one stream.
    calls = [(s if i % 2 else s.encode(), 400 + i * 37 % 4000) for i, s in enumerate(statements)]
    expected = [orvalt.check(s, layout="classic", capacity=c) for s, c in calls]
    assert {r.code for r in expected} == set(orvalt.Code)
    expected_many = orvalt.format_many(statements)

    results = [None] * 8
    start = threading.Barrier(len(results))

    def work(index):
        start.wait()
        results[index] = ([orvalt.check(s, layout="classic", capacity=c) for s, c in calls],
                          orvalt.format_many(statements))

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for got in results:
        assert got == (expected, expected_many)
