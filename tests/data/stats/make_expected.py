#!/usr/bin/env python3
"""Writes expected.txt: the exact statistics of the data sets that
tests/unit/stats_test.cc generates, for the exactness tests.

Run by hand after changing a data set (python3 make_expected.py > expected.txt);
the tests themselves never run it. Each data set is built here exactly as the
test builds it, from the same splitmix64 sequence with the same double
operations, so both sides hold the same doubles.

Exact values come from rational arithmetic: sums, variances, the moments of
skewness and kurtosis, trimmed means and the median absolute deviation from
Python's integers and fractions, correctly rounded to a double; square roots
from an integer square root with 80 bits to spare; the harmonic and geometric
means from decimals of 100 digits. Quantiles and medians are order statistics
or one interpolation between two of them, computed with the same double
operations that define them (type 7: h = (n - 1) * p, then
x[lo] + (h - lo) * (x[lo + 1] - x[lo])); for a percentile N the rank
h = (n - 1) * N / 100 is exact and only its fraction is rounded.
"""
import math
from collections import Counter
from decimal import Decimal, getcontext
from fractions import Fraction

getcontext().prec = 100

MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def unit(self):  # [0, 1) in steps of 2^-53
        return (self.next() >> 11) * 2.0**-53


def offset():
    # 1e9 plus noise: the one-pass formula loses every digit here.
    r = SplitMix64(1)
    return [1e9 + r.unit() for _ in range(100000)]


def wide(seed, n, low, high):
    # Signed values 2^e·(1 + f) with e from low to high.
    r = SplitMix64(seed)
    out = []
    for _ in range(n):
        bits = r.next()
        mantissa = (bits >> 11) | (1 << 52)
        e = low + r.next() % (high - low + 1)
        x = math.ldexp(mantissa, e - 52)
        out.append(-x if bits & 1 else x)
    return out


def positive(seed, n, low, high):
    # Positive values 2^e·(1 + f) with e from low to high.
    r = SplitMix64(seed)
    out = []
    for _ in range(n):
        mantissa = (r.next() >> 11) | (1 << 52)
        e = low + r.next() % (high - low + 1)
        out.append(math.ldexp(mantissa, e - 52))
    return out


def subnormal(seed, n):
    # Positive multiples of the least subnormal, below the normal range.
    r = SplitMix64(seed)
    return [math.ldexp((r.next() >> 12) + 1, -1074) for _ in range(n)]


def equal():
    # Many equal values and a few others.
    return [0.1] * 99990 + [0.7] * 10


def ties():
    r = SplitMix64(5)
    return [float(r.next() % 100) for _ in range(12345)]


def shuffled(n, seed):
    r = SplitMix64(seed)
    v = [float(i) for i in range(1, n + 1)]
    for i in range(n - 1, 0, -1):
        j = r.next() % (i + 1)
        v[i], v[j] = v[j], v[i]
    return v


DATA = {
    "offset": offset(),
    "span": wide(2, 20000, -997, 996),       # about 1e-300 to 1e300
    "moderate": wide(3, 20000, -997, 480),   # squares that still fit a double
    "tiny": wide(4, 20000, -1070, -960),     # subnormal ones among them
    "equal": equal(),
    "ties": ties(),
    "odd": shuffled(100001, 6),
    "even": shuffled(100000, 7),
    "huge": positive(8, 20000, 1000, 1023),  # sums and squares past the largest double
    "subnormal": subnormal(9, 20000),
}

TRIMS = [0.1, 0.25, 0.3]

PERCENTS = [0, 1, 25, 33.3, 50, 75, 95, 99.9, 100]


def to_float(q):
    try:
        return float(q)
    except OverflowError:
        return math.inf if q > 0 else -math.inf


def sqrt_float(q):
    if q == 0:
        return 0.0
    # sqrt(q) = isqrt(q·4^k) / 2^k, with k such that the root has 80 bits.
    bits = q.numerator.bit_length() - q.denominator.bit_length()
    k = max(0, (160 - bits) // 2 + 1)
    s = math.isqrt(q.numerator * (1 << (2 * k)) // q.denominator)
    return to_float(Fraction(s, 1 << k))


def variances(v):
    n = len(v)
    scale = 1 << 1074  # every double times this is an integer
    xs = [int(Fraction(x) * scale) for x in v]
    s1 = sum(xs)
    s2 = sum(x * x for x in xs)
    m2 = Fraction(n * s2 - s1 * s1, n * scale * scale)  # sum of squared deviations
    return m2 / (n - 1), m2 / n


def interpolate(sorted_v, lo, frac):
    n = len(sorted_v)
    a = sorted_v[lo]
    if frac == 0 or lo + 1 == n:
        return a
    b = sorted_v[lo + 1]
    if a == b:
        return a
    return a + frac * (b - a)


def quantile(sorted_v, p):
    h = (len(sorted_v) - 1) * p
    lo = math.floor(h)
    return interpolate(sorted_v, lo, h - lo)


def percentile(sorted_v, percent):
    h = Fraction(len(sorted_v) - 1) * Fraction(percent) / 100
    lo = math.floor(h)
    return interpolate(sorted_v, lo, float(h - lo))


def exact_median(sorted_q):
    n = len(sorted_q)
    if n % 2:
        return sorted_q[n // 2]
    return (sorted_q[n // 2 - 1] + sorted_q[n // 2]) / 2


def moments(v):
    # Skewness G1 and kurtosis G2 from integer sums of powers of
    # y = n·x - Σx, which are n times the deviations (in units of 2^-1074).
    n = len(v)
    scale = 1 << 1074
    xs = [int(Fraction(x) * scale) for x in v]
    s1 = sum(xs)
    ys = [n * x - s1 for x in xs]
    p2 = sum(y * y for y in ys)
    p3 = sum(y * y * y for y in ys)
    p4 = sum(y**4 for y in ys)
    # m_k = p_k / (n^k · n); G1² = m3²/m2³ · n(n-1)/(n-2)².
    g1_squared = Fraction(p3 * p3 * n, p2**3) * Fraction(n * (n - 1), (n - 2) ** 2)
    skew = sqrt_float(g1_squared) * (1 if p3 >= 0 else -1)
    g2 = Fraction(p4 * n, p2 * p2) - 3
    kurt = ((n + 1) * g2 + 6) * Fraction(n - 1, (n - 2) * (n - 3))
    return skew, to_float(kurt)


def mode(v):
    counts = Counter(v)
    most = max(counts.values())
    return min(x for x, c in counts.items() if c == most)


def trimmed_mean(sorted_v, trim):
    n = len(sorted_v)
    lo = math.floor(n * trim)  # in doubles, as R computes it
    kept = sorted_v[lo : n - lo]
    return to_float(sum(Fraction(x) for x in kept) / len(kept))


def mad(sorted_v, scale):
    center = Fraction(median(sorted_v))
    distances = sorted(abs(Fraction(x) - center) for x in sorted_v)
    return to_float(Fraction(scale) * exact_median(distances))


def harmonic_mean(v):
    if any(x == 0 for x in v):
        return 0.0
    return float(len(v) / sum(1 / Decimal(x) for x in v))


def geometric_mean(v):
    if any(x < 0 for x in v):
        return math.nan
    if any(x == 0 for x in v):
        return 0.0
    return float((sum(Decimal(x).ln() for x in v) / len(v)).exp())


def median(sorted_v):
    n = len(sorted_v)
    if n % 2:
        return sorted_v[n // 2]
    return (sorted_v[n // 2 - 1] + sorted_v[n // 2]) / 2


def main():
    print("# Made by make_expected.py beside this file: data set, statistic, exact value.")
    for name, v in DATA.items():
        s = sorted(v)
        var, pvar = variances(v)
        rows = [
            ("count", float(len(v))),
            ("sum", to_float(sum(Fraction(x) for x in v))),
            ("mean", to_float(Fraction(sum(Fraction(x) for x in v)) / len(v))),
            ("var", to_float(var)),
            ("stdev", sqrt_float(var)),
            ("pvar", to_float(pvar)),
            ("pstdev", sqrt_float(pvar)),
            ("median", median(s)),
            ("min", s[0]),
            ("max", s[-1]),
        ]
        rows += [("perc%s" % p, quantile(s, p / 100)) for p in PERCENTS]
        rows += [("percentile%s" % p, percentile(s, p)) for p in PERCENTS]
        skew, kurt = moments(v)
        rows += [
            ("skew", skew),
            ("kurt", kurt),
            ("mode", mode(v)),
            ("mad", mad(s, 1.4826)),
            ("madraw", mad(s, 1)),
            ("harmmean", harmonic_mean(v)),
            ("geomean", geometric_mean(v)),
        ]
        rows += [("trimmean%s" % t, trimmed_mean(s, t)) for t in TRIMS]
        for stat, value in rows:
            print(name, stat, value.hex())


main()
