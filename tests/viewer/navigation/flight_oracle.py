"""Golden camera flights, computed in 60-digit decimal arithmetic.

Reads a JSON list of flights on standard input, each
  {"c0": camera, "c1": camera, "free": bool, "speed": number, "fractions": [f...]}
with camera = {"x", "y", "r" (degrees), "w", "h"}, and writes for each the
kind of flight, its duration in ms and the camera at each fraction f of the
duration: {"type", "duration", "samples": [camera...]}.

The eagle path is the smooth zoom-and-pan path of van Wijk and Nuij (2003),
evaluated from the paper's formulas:
  b_i = (w1^2 - w0^2 + (-1)^i rho^4 u1^2) / (2 w_i rho^2 u1)
  r_i = ln(-b_i + sqrt(b_i^2 + 1)),  S = (r1 - r0) / rho
  u(s) = w0/rho^2 cosh(r0) tanh(rho s + r0) - w0/rho^2 sinh(r0)
  w(s) = w0 cosh(r0) / cosh(rho s + r0)
The viewer's rules around it: duration 1200 ms up to a path length S of 0.3,
3000 ms from 5.3, linear between; stretched by (|rotation| / 180 + 1);
divided by 1.34; capped at 5000 ms; divided by the speed. Moves with u1 = 0
(only zoom or rotation) fly as slideshows of 1200 ms / speed; so do small
moves (zoom within 30 %, rotation under 5 degrees, distance under 1.8 end
widths). Path flights ease in and out; free-navigation flights run linearly
to half way at a quarter of the time, then ease out with a cubic.
"""
import json
import sys
from decimal import Decimal as D, getcontext

getcontext().prec = 60
ZERO, ONE, TWO, HALF = D(0), D(1), D(2), D("0.5")
EPS = D(2) ** -49


def cosh(x):
    e = x.exp()
    return (e + ONE / e) / TWO


def sinh(x):
    e = x.exp()
    return (e - ONE / e) / TWO


def tanh(x):
    return sinh(x) / cosh(x)


def dec(v):
    return D(repr(float(v)))


def norm_degrees(a):
    while a >= 360:
        a -= 360
    while a < 0:
        a += 360
    return a


def short_turn(a, b):
    if abs(b - a) > 180:
        return a + 360 if b > a else a - 360
    return a


def ease_in_out(q):
    return HALF * q * q if q < 1 else -HALF * ((q - 3) * (q - 1) - 1)


def ease(kind, f):
    if kind == "PathEagle":
        return ease_in_out(f / HALF)
    q = f / D("0.25")
    if q < 1:
        return HALF * q
    k = (q - 1) / 3 - 1
    return HALF * (k ** 3 + 2)


def camera(x, y, r, w, h):
    return {"x": float(x), "y": float(y), "r": float(norm_degrees(r)), "w": float(w), "h": float(h)}


def flight(case):
    c0 = {k: dec(v) for k, v in case["c0"].items()}
    c1 = {k: dec(v) for k, v in case["c1"].items()}
    speed = dec(case["speed"])
    a = short_turn(c0["r"], c1["r"])
    delta = a - c1["r"]
    dx, dy = c1["x"] - c0["x"], c1["y"] - c0["y"]
    u1 = (dx * dx + dy * dy).sqrt()
    w0, w1 = c0["w"], c1["w"]
    ratio = w1 / w0
    if u1 == 0 and abs(a) * EPS >= abs(delta) and abs(1 - ratio) <= EPS:
        return {"type": "PathEagle", "duration": 0.0, "samples": [], "path": None}
    if u1 == 0:
        return {"type": "Slideshow", "duration": float(D(1200) / speed), "path": None,
                "a": a, "delta": delta, "c0": c0, "c1": c1}
    rho = D("1.15") if case["free"] else D("1.4")
    b0 = (w1 * w1 - w0 * w0 + rho ** 4 * u1 * u1) / (2 * w0 * rho * rho * u1)
    b1 = (w1 * w1 - w0 * w0 - rho ** 4 * u1 * u1) / (2 * w1 * rho * rho * u1)
    r0 = (-b0 + (b0 * b0 + 1).sqrt()).ln()
    r1 = (-b1 + (b1 * b1 + 1).sqrt()).ln()
    S = (r1 - r0) / rho
    C = S * 1000
    base = D(1200) if C < 300 else D(3000) if C > 5300 else (C - 300) * D("0.36") + 1200
    stretched = (abs(delta) / 180 + 1) * base / D("1.34")
    duration = min(D(5000), stretched) / speed
    small = abs(1 - ratio) < D("0.3") and abs(delta) < 5 and D("1.8") * w1 > u1
    kind = "Slideshow" if small else ("FreeNavEagle" if case["free"] else "PathEagle")
    return {"type": kind, "duration": float(duration), "a": a, "delta": delta, "c0": c0, "c1": c1,
            "path": (rho, r0, S, u1, dx / u1, dy / u1)}


def eagle_sample(f, result):
    c0, c1, a = result["c0"], result["c1"], result["a"]
    rho, r0, S, u1, ux, uy = result["path"]
    w0 = c0["w"]
    e = ease(result["type"], f)
    s = S * e
    u = w0 / (rho * rho) * cosh(r0) * tanh(rho * s + r0) - w0 / (rho * rho) * sinh(r0)
    w = w0 * cosh(r0) / cosh(rho * s + r0)
    return camera(c0["x"] + ux * u, c0["y"] + uy * u, (c1["r"] - a) * e + a, w, w * c0["h"] / w0)


def slideshow_sample(f, result):
    c0, c1, a = result["c0"], result["c1"], result["a"]
    q = ease_in_out(f / HALF)
    inverse = ONE / c0["w"] + (ONE / c1["w"] - ONE / c0["w"]) * q
    w = ONE / inverse
    return camera(c0["x"] + (c1["x"] - c0["x"]) * q, c0["y"] + (c1["y"] - c0["y"]) * q,
                  f * (c1["r"] - a) + a, w, w * c0["h"] / c0["w"])


def main():
    out = []
    for case in json.load(sys.stdin):
        result = flight(case)
        samples = []
        for f in case.get("fractions", []):
            f = dec(f)
            if result["duration"] == 0:
                continue
            if result["type"] == "Slideshow":
                samples.append(slideshow_sample(f, result))
            else:
                samples.append(eagle_sample(f, result))
        out.append({"type": result["type"], "duration": result["duration"], "samples": samples})
    json.dump(out, sys.stdout, indent=1)


main()
