#!/usr/bin/env python3
"""Checks the sound a run wrote as a WAV file (16-bit stereo PCM).

  wav_check.py tone WAV HZ MS
      the file holds one tone: its pitch HZ within 1 %, its length MS
      within 2 %
  wav_check.py notes WAV both|music|sfx
      the notes of roms/sound.s, with both classes heard, or only the
      music, or only the sound effects: each note's pitch within 1 %, the
      music note's release, the echo's delay
  wav_check.py like WAV REFERENCE MIN
      against a reference recording, which may have another rate: the
      loudness over time (20 ms windows), as it is and at the best shift of
      up to 100 ms, and the waveform of 50 ms in the middle; prints the
      correlations, fails when the shifted loudness or the waveform's is
      below MIN, or when the level (the RMS of the left channel) is more
      than 1 dB from the reference's
  wav_check.py levels WAV L,R...
      the steady stretches of sound (the same left and right values for 20
      ms or more), in order, hold these values
  wav_check.py tail WAV OTHER MS
      the last MS milliseconds of the two files are the same samples, on
      both channels (a run that loaded a state against the run that saved
      it)
  wav_check.py spectrum WAV HZ,HZ... DB
      from the first sound on, the spectral centroid of each whole second
      within 3 % of the figures given, one a second, and the level of
      those seconds (the RMS of the left channel, in dB of full scale)
      within 1.5 dB of DB. WAV may also be the raw 16-bit stereo sound of
      the shared tools' emulator dump (NAME.audio.raw, at the console's
      32040 Hz): what this prints for it are the figures to expect

Prints what it measured; exit code 1 on a failed check, 2 on a bad file.
"""
import cmath
import math
import struct
import sys


def read_wav(path, both=False):
    """The rate and the left channel of a 16-bit stereo PCM file (both
    channels interleaved with both); a .raw file is such samples alone, at
    the console's rate."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".raw"):
        values = struct.unpack_from(f"<{len(data) // 4 * 2}h", data)
        return 32040, values if both else values[0::2]
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a WAV file")
    pos, rate, samples = 12, None, None
    while pos + 8 <= len(data):
        kind, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if kind == b"fmt ":
            fmt, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if (fmt, channels, bits) != (1, 2, 16):
                raise ValueError(f"{path}: not 16-bit stereo PCM")
        elif kind == b"data":
            n = len(body) // 4
            values = struct.unpack_from(f"<{2 * n}h", body)
            samples = values if both else values[0::2]
        pos += 8 + size + (size & 1)
    if rate is None or samples is None:
        raise ValueError(f"{path}: no format or no data")
    return rate, samples


def segments(x, rate, level, gap_ms=20):
    """The stretches where |x| passes level, as (first, last) sample
    indices; quiet of less than gap_ms inside one does not split it."""
    gap = rate * gap_ms // 1000
    out = []
    for i, v in enumerate(x):
        if abs(v) > level:
            if out and i - out[-1][1] <= gap:
                out[-1][1] = i
            else:
                out.append([i, i])
    return [tuple(s) for s in out]


def pitch(x, rate, first, last):
    """The frequency from the zero crossings between first and last."""
    times = []
    for i in range(first, last):
        a, b = x[i], x[i + 1]
        if (a < 0) != (b < 0):
            times.append(i + a / (a - b))
    if len(times) < 3:
        return 0.0
    return (len(times) - 1) / 2 / ((times[-1] - times[0]) / rate)


class Checks:
    def __init__(self):
        self.failed = 0

    def near(self, what, got, want, tolerance, unit=""):
        ok = abs(got - want) <= tolerance
        print(f"{'ok' if ok else 'FAIL'} {what}: {got:.2f}{unit} (expected {want}{unit} +- {tolerance:g})")
        if not ok:
            self.failed += 1

    def true(self, what, ok, detail):
        print(f"{'ok' if ok else 'FAIL'} {what}: {detail}")
        if not ok:
            self.failed += 1


def note(checks, name, x, rate, seg, hz, ms):
    first, last = seg
    margin = rate // 50
    checks.near(f"{name}: pitch", pitch(x, rate, first + margin, last - margin), hz, hz / 100, " Hz")
    checks.near(f"{name}: length", (last - first) * 1000 / rate, ms, ms / 50, " ms")


def check_tone(path, hz, ms):
    rate, x = read_wav(path)
    peak = max((abs(v) for v in x), default=0)
    checks = Checks()
    segs = segments(x, rate, peak / 100) if peak else []
    checks.true("one tone", len(segs) == 1, f"{len(segs)} stretches of sound, peak {peak}")
    if len(segs) == 1:
        note(checks, "the tone", x, rate, segs[0], hz, ms)
    return checks.failed


def release_ms(x, rate, seg):
    """From the last sample at 90 % of the note's peak to its last sound
    above 1 %: a key off's fall."""
    first, last = seg
    peak = max(abs(v) for v in x[first:last + 1])
    full = max(i for i in range(first, last + 1) if abs(x[i]) >= 0.9 * peak)
    heard = max(i for i in range(first, last + 1) if abs(x[i]) > 0.01 * peak)
    return (heard - full) * 1000 / rate


def check_notes(path, which):
    rate, x = read_wav(path)
    checks = Checks()
    peak = max((abs(v) for v in x), default=0)
    segs = segments(x, rate, 200)
    print(f"stretches of sound (ms): {[(round(a * 1000 / rate), round(b * 1000 / rate)) for a, b in segs]}")
    want = {"both": 4, "music": 3, "sfx": 1}[which]
    checks.true("the notes heard", len(segs) == want, f"{len(segs)}, expected {want} (peak {peak})")
    if len(segs) != want:
        return checks.failed
    if which in ("both", "music"):
        music = segs[0]
        note(checks, "music note", x, rate, music, 500, 200 + 8)
        checks.near("music note: release", release_ms(x, rate, music), 8, 1.5, " ms")
        blip, echo = segs[-2], segs[-1]
        checks.near("echo: delay", echo[0] - blip[0], 3 * 512, 2, " samples")
    if which in ("both", "sfx"):
        note(checks, "sound effect", x, rate, segs[1] if which == "both" else segs[0], 750, 200 + 8)
    return checks.failed


def envelope(x, rate, ms=20):
    n = rate * ms // 1000
    return [(sum(v * v for v in x[i:i + n]) / n) ** 0.5 for i in range(0, len(x) - n + 1, n)]


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    cov = sum((p - ma) * (q - mb) for p, q in zip(a, b))
    va = sum((p - ma) ** 2 for p in a)
    vb = sum((q - mb) ** 2 for q in b)
    return cov / (va * vb) ** 0.5 if va and vb else 0.0


def check_like(path, reference, least):
    """The loudness in 20 ms windows against the reference's, as they are
    and at the best shift of up to 100 ms; at that shift, a stretch of 50
    ms of the waveform in the middle of the file against the reference's
    near it: the same notes, at the same pitch."""
    rate, x = read_wav(path)
    ref_rate, y = read_wav(reference)
    a, b = envelope(x, rate), envelope(y, ref_rate)
    checks = Checks()
    at_once = correlation(a, b)
    best, shift = max((correlation(a[k:], b) if k >= 0 else correlation(a, b[-k:]), k) for k in range(-5, 6))
    print(f"the envelope against the reference's over {min(len(a), len(b))} windows of 20 ms: "
          f"correlation {at_once:.3f} as they are")
    checks.true("the envelope at the best shift", best >= least,
                f"correlation {best:.3f}, the sound {abs(shift) * 20} ms {'after' if shift >= 0 else 'before'} "
                f"the reference's (at least {least})")
    n = rate // 20
    start = len(x) // 2
    mine = x[start:start + n]
    centre = round((start / rate - shift * 0.02) * ref_rate)
    wave = 0.0
    for off in range(centre - ref_rate // 50, centre + ref_rate // 50):
        theirs = y[off:off + n]
        den = (sum(p * p for p in mine) * sum(q * q for q in theirs)) ** 0.5
        if len(theirs) == n and den:
            wave = max(wave, sum(p * q for p, q in zip(mine, theirs)) / den)
    checks.true("the waveform in the middle", wave >= least,
                f"correlation {wave:.3f} with the reference's at its best alignment (at least {least})")
    mine, theirs = rms(x), rms(y)
    level = 20 * math.log10(mine / theirs) if mine and theirs else float("inf")
    checks.true("the level", abs(level) <= 1,
                f"RMS {mine:.0f} against the reference's {theirs:.0f}: {level:+.2f} dB (within 1 dB)")
    return checks.failed


def rms(x):
    return (sum(v * v for v in x) / len(x)) ** 0.5 if x else 0.0


def check_levels(path, want):
    """The runs of 20 ms or more of one left and right pair, but silence."""
    rate, x = read_wav(path, both=True)
    pairs = list(zip(x[0::2], x[1::2]))
    steady, start = [], 0
    for i in range(1, len(pairs) + 1):
        if i == len(pairs) or pairs[i] != pairs[start]:
            if i - start >= rate // 50 and pairs[start] != (0, 0):
                steady.append(pairs[start])
            start = i
    checks = Checks()
    checks.true("the steady levels", steady == want, f"{steady}, expected {want}")
    return checks.failed


def check_tail(path, other, ms):
    """The last ms of both files, sample for sample."""
    rate, x = read_wav(path, both=True)
    other_rate, y = read_wav(other, both=True)
    n = 2 * round(rate * ms / 1000)
    checks = Checks()
    checks.true("the rates", rate == other_rate, f"{rate} and {other_rate}")
    checks.true("the lengths", len(x) >= n and len(y) >= n, f"{len(x) // 2} and {len(y) // 2} samples, {n // 2} compared")
    if not checks.failed:
        diff = [i for i in range(1, n + 1) if x[-i] != y[-i]]
        checks.true("the samples", not diff,
                    f"the last {n // 2} differ in {len(diff)} values, the first {diff[-1] // 2 if diff else 0} "
                    f"samples before the end")
    return checks.failed


def fft(x):
    """The discrete Fourier transform of a list whose length is a power of
    two (iterative radix 2)."""
    n = len(x)
    a = list(x)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    size = 2
    while size <= n:
        step = cmath.exp(-2j * math.pi / size)
        half = size // 2
        for start in range(0, n, size):
            w = 1
            for k in range(start, start + half):
                t = w * a[k + half]
                a[k + half] = a[k] - t
                a[k] += t
                w *= step
        size *= 2
    return a


def centroid(x, rate):
    """The spectral centroid in Hz: the power spectrum of all of x under
    one Hann window (zero-padded to a power of two), weighting its
    frequencies. One window over the whole stretch weights every phase of
    a slow modulation alike, where short windows a modulation's period
    apart would each see the same phase of it."""
    n = 1
    while n < len(x):
        n *= 2
    m = len(x)
    spectrum = fft([v * (0.5 - 0.5 * math.cos(2 * math.pi * i / m)) for i, v in enumerate(x)] + [0.0] * (n - m))
    power = [abs(spectrum[k]) ** 2 for k in range(1, n // 2)]
    total = sum(power)
    return sum((k + 1) * rate / n * p for k, p in enumerate(power)) / total if total else 0.0


def check_spectrum(path, hz, db):
    """Whole seconds from the first sound on (a sample past 1 % of full
    scale), 50 ms cut off at each end of each second: the figures of the
    steps of a sound that changes once a second, which the two rates of
    the runtime and the console place alike."""
    rate, x = read_wav(path)
    checks = Checks()
    first = next((i for i, v in enumerate(x) if abs(v) > 327), None)
    seconds = len(hz)
    checks.true("the sound", first is not None and first + seconds * rate <= len(x),
                f"from sample {first} on, {seconds} s wanted in {len(x) / rate:.2f} s")
    if checks.failed:
        return checks.failed
    cut = rate // 20
    heard = []
    for k, want in enumerate(hz):
        part = x[first + k * rate + cut:first + (k + 1) * rate - cut]
        heard += part
        got = centroid(part, rate)
        checks.near(f"second {k + 1}: spectral centroid", got, want, want * 0.03, " Hz")
    level = rms(heard)
    checks.near("the level", 20 * math.log10(level / 32768) if level else -200.0, db, 1.5, " dB")
    return checks.failed


def main(argv):
    try:
        if len(argv) == 5 and argv[1] == "tone":
            failed = check_tone(argv[2], float(argv[3]), float(argv[4]))
        elif len(argv) == 4 and argv[1] == "notes" and argv[3] in ("both", "music", "sfx"):
            failed = check_notes(argv[2], argv[3])
        elif len(argv) == 5 and argv[1] == "tail":
            failed = check_tail(argv[2], argv[3], float(argv[4]))
        elif len(argv) == 5 and argv[1] == "like":
            failed = check_like(argv[2], argv[3], float(argv[4]))
        elif len(argv) == 5 and argv[1] == "spectrum":
            failed = check_spectrum(argv[2], [float(v) for v in argv[3].split(",")], float(argv[4]))
        elif len(argv) >= 3 and argv[1] == "levels":
            failed = check_levels(argv[2], [tuple(int(v) for v in pair.split(",")) for pair in argv[3:]])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except (OSError, ValueError, struct.error) as e:
        print(f"error: {e}", file=sys.stderr)
        return 2
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
