"""Reads a performance log file the way a consumer of the file would, with
Python's own JSON parser, strictly: the text must be UTF-8, NaN and the
infinities are refused, and a key given twice is an error.

Input on standard input: {"file": path}. Output: {"error": text} when the
file is not such JSON, else {"value": the parsed value, "order": {object
path: [keys in the order the text gives them]}} for the top level and the
first entry of "events" and "frames".
"""
import json
import sys


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


def keep_order(pairs):
    keys = [key for key, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("a key given twice: %r" % keys)
    return {"__order__": keys, **dict(pairs)}


def strip_order(value, path, orders):
    if isinstance(value, dict):
        orders.setdefault(path, value.pop("__order__"))
        return {key: strip_order(item, path + "/" + key, orders) for key, item in value.items()}
    if isinstance(value, list):
        return [strip_order(item, path + "[]", orders) for item in value]
    return value


def main():
    request = json.load(sys.stdin)
    try:
        with open(request["file"], "rb") as handle:
            text = handle.read().decode("utf-8")
        parsed = json.loads(text, parse_constant=refuse_constant, object_pairs_hook=keep_order)
    except (OSError, ValueError) as error:
        json.dump({"error": str(error)}, sys.stdout)
        return
    orders = {}
    value = strip_order(parsed, "", orders)
    json.dump({"value": value, "order": orders}, sys.stdout)


main()
