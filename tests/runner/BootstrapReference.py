#!/usr/bin/env python3
# Works out the intervals that InferenceTest expects, apart from the C++ code:
# mt19937_64 as the C++ standard defines it, the same draws (a resample's median through the order
# statistics of its draws), the ordinary median and the nearest-rank percentile; and the blocks'
# distribution-free interval from binomial coefficients. Run it with python3; it needs nothing else.
import math

MASK = (1 << 64) - 1


class Mt19937_64:
    def __init__(self, seed):
        self.state = [seed & MASK]
        for i in range(1, 312):
            previous = self.state[-1]
            self.state.append((6364136223846793005 * (previous ^ (previous >> 62)) + i) & MASK)
        self.index = 312

    def __call__(self):
        if self.index == 312:
            for i in range(312):
                y = (self.state[i] & ~0x7FFFFFFF & MASK) | (self.state[(i + 1) % 312] & 0x7FFFFFFF)
                self.state[i] = self.state[(i + 156) % 312] ^ (y >> 1) ^ (0xB5026F5AA96619E9 if y & 1 else 0)
            self.index = 0
        y = self.state[self.index]
        self.index += 1
        y ^= (y >> 29) & 0x5555555555555555
        y ^= (y << 17) & 0x71D67FFFEDA60000
        y ^= (y << 37) & 0xFFF7EEE000000000
        return y ^ (y >> 43)


def median(values):
    ordered = sorted(values)
    half = len(ordered) // 2
    return float(ordered[half]) if len(ordered) % 2 else (float(ordered[half - 1]) + float(ordered[half])) / 2


def nearest_rank(ordered, percent):
    rank = math.ceil(percent / 100.0 * len(ordered) - 1e-9)
    return ordered[min(max(rank, 1) - 1, len(ordered) - 1)]


def interval(ratio, resampled, confidence):
    resampled.sort()
    tail = (1 - confidence) / 2 * 100
    return ratio, nearest_rank(resampled, tail), nearest_rank(resampled, 100 - tail)


def uniform(engine):
    return ((engine() >> 11) + 0.5) * 2.0**-53


def normal(engine):
    # Marsaglia's polar method, keeping the first value of a pair.
    while True:
        u = 2 * uniform(engine) - 1
        v = 2 * uniform(engine) - 1
        s = u * u + v * v
        if 0 < s < 1:
            return u * math.sqrt(-2 * math.log(s) / s)


def gamma(engine, shape):
    # Marsaglia and Tsang's method, for a shape of at least 1.
    d = shape - 1.0 / 3
    c = 1 / math.sqrt(9 * d)
    while True:
        x = normal(engine)
        cube = 1 + c * x
        if cube <= 0:
            continue
        v = cube * cube * cube
        if math.log(uniform(engine)) < x * x / 2 + d - d * v + d * math.log(v):
            return d * v


def resampled_median(ordered, engine):
    # The resample's k-th smallest draw is ordered[floor(n U(k))], U(k) ~ Beta(k, n - k + 1); for an
    # even count the next one lies above it as the least of the n - k uniforms left.
    n = len(ordered)
    k = (n + 1) // 2
    at = lambda u: float(ordered[min(n - 1, int(n * u))])
    a = gamma(engine, float(k))
    b = gamma(engine, float(n - k + 1))
    lower = a / (a + b)
    if n % 2 == 1:
        return at(lower)
    upper = lower + (1 - lower) * (1 - math.pow(uniform(engine), 1.0 / (n - k)))
    return (at(lower) + at(upper)) / 2


def median_ratio(baseline, other, confidence=0.95, resamples=2000, seed=1):
    engine = Mt19937_64(seed)
    sorted_baseline, sorted_other = sorted(baseline), sorted(other)
    ratios = []
    for _ in range(resamples):
        baseline_median = resampled_median(sorted_baseline, engine)
        ratios.append(resampled_median(sorted_other, engine) / baseline_median)
    return interval(median(other) / median(baseline), ratios, confidence)


def block_interval(block_ratios, confidence=0.95):
    """The median of the blocks' ratios and its distribution-free interval: the k-th smallest and
    k-th largest, k the largest whose binomial coverage holds confidence; None below that."""
    n = len(block_ratios)
    coverage = lambda k: 1 - 2 * sum(math.comb(n, i) for i in range(k)) / 2 ** n
    k = 0
    while k + 1 <= n // 2 and coverage(k + 1) >= confidence:
        k += 1
    ordered = sorted(block_ratios)
    if k == 0:
        return median(block_ratios), None, None, 0
    return median(block_ratios), ordered[k - 1], ordered[n - k], coverage(k)


# The standard's own check of the engine: the 10000th output from the default seed.
engine = Mt19937_64(5489)
for _ in range(9999):
    engine()
assert engine() == 9981545732273789042

# The same data as InferenceTest.
BASELINE = [812, 845, 790, 1210, 830, 801, 875, 822, 5400, 798, 840, 815]
OTHER = [901, 950, 887, 915, 1320, 940, 899, 925, 910, 7100, 930, 905, 921, 944, 896]
BLOCKS = [1.08, 1.12, 1.05, 1.10, 3.2, 1.09, 1.11, 1.07, 1.13, 1.06]
print("BootstrapMedianRatio %r" % (median_ratio(BASELINE, OTHER),))
print("MedianOfBlockRatios %r" % (block_interval(BLOCKS),))
print("FewestBlocksForInterval %d" % next(n for n in range(2, 100) if block_interval([1.0] * n)[1] is not None))
