#!/usr/bin/python3
"""The demo game the title plays when left alone: the whole stage and the
boss's two forms, flown by shtsim from demo.input and saved by shtsim's own
replay saving.

    demo.py write OUTDIR   play demo.input and write OUTDIR/demo.vkr
    demo.py search         search demo.input anew (some minutes; the same
                           result every time)

shtsim is $SHTSIM, or build/shtsim beside assets/. The replay's date is fixed
through SOURCE_DATE_EPOCH, so that every run writes the same bytes."""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
INPUT = os.path.join(HERE, "demo.input")

# The replay's date: 2026-01-01 00:00:00 UTC. Any fixed value does.
DEMO_DATE = "1767225600"

# The flight is planned in steps of this many passes, one steering choice each.
STEP = 30
# A choice must leave the ship alive this many passes beyond its step, still
# firing but no longer steering.
LOOKAHEAD = 40
# START is pushed in pass 1; steering begins once the ship has flown in.
START_PASS = 1
FIRST_STEER = 110
# Fire is held, let go for 3 passes in every 200: the volleys come back.
FIRE_PERIOD = 200
FIRE_GAP = 3
# The demo ends once the boss's second form has fought this long.
SECOND_FORM_PASSES = 1500
# Choices tried before a step is given up and the one before it is changed.
BACKTRACK_DEPTH = 4
# Times a step may send the search back before a ship is given up there.
FAILS_ALLOWED = 3

MOVES = {
    "": (0, 0), "LEFT": (-1, 0), "RIGHT": (1, 0), "UP": (0, -1), "DOWN": (0, 1),
    "LEFT UP": (-1, -1), "RIGHT UP": (1, -1), "LEFT DOWN": (-1, 1), "RIGHT DOWN": (1, 1),
}
# Where the ship rests between targets: low in the field, clear of the boss.
HOME_Y = 400


def shtsim():
    path = os.environ.get("SHTSIM") or os.path.join(ROOT, "build", "shtsim")
    if not os.access(path, os.X_OK):
        sys.exit(f"demo.py: no shtsim at {path}: build it (cmake --build build --target shtsim) "
                 "or set SHTSIM")
    return path


def keys_of_pass(plan, p):
    keys = []
    if p == START_PASS:
        keys.append("Z")
    if p >= FIRST_STEER and (p - FIRST_STEER) % FIRE_PERIOD < FIRE_PERIOD - FIRE_GAP:
        keys.append("Z")
    step = (p - FIRST_STEER) // STEP if p >= FIRST_STEER else -1
    if 0 <= step < len(plan) and plan[step]:
        keys.extend(plan[step].split())
    return " ".join(sorted(set(keys)))


def script(plan, passes):
    """The input script of `plan`, `passes` passes long, as runs of equal keys."""
    lines = [f"# The demo game (assets/demo/demo.py search): {passes} passes.",
             f"# passes {passes}"]
    run_start, run_keys = 0, keys_of_pass(plan, 0)
    for p in range(1, passes + 1):
        keys = keys_of_pass(plan, p) if p < passes else None
        if keys != run_keys:
            if run_keys:
                span = f"{run_start}" if p - 1 == run_start else f"{run_start}-{p - 1}"
                lines.append(f"{span} {run_keys}")
            run_start, run_keys = p, keys
    return "\n".join(lines) + "\n"


def run(plan, passes, trace_from, objects=False):
    """The trace lines of passes trace_from to passes - 1, as text."""
    with tempfile.NamedTemporaryFile("w", suffix=".input") as f:
        f.write(script(plan, passes))
        f.flush()
        cmd = [shtsim(), "--frames", str(passes), "--input", f.name, "--trace", "-",
               "--from", str(trace_from)]
        if objects:
            cmd.append("--objects")
        out = subprocess.run(cmd, cwd=ROOT, check=True, capture_output=True, text=True).stdout
    return out.splitlines()


def survives(plan, step):
    """The state after `step` of `plan` (the state the next step starts from)
    when the ship lives through it and the lookahead after it, or None."""
    begin = FIRST_STEER + step * STEP
    passes = run(plan, begin + STEP + LOOKAHEAD, begin, objects=True)
    if any('"my_ship":null' in p for p in passes):
        return None
    return json.loads(passes[STEP - 1])


def state_at(plan, step):
    begin = FIRST_STEER + step * STEP
    return json.loads(run(plan, begin, begin - 1, objects=True)[-1])


def preferred(state):
    """The moves worth trying first: towards the weakest enemy's column."""
    lists = state["lists"]
    ship = lists["MyShipList"][0] if lists["MyShipList"] else {"x": 200, "y": HOME_Y}
    enemies = [e for e in lists["EnemyList"] if 0 <= e["y"] < 330 and 0 <= e["x"] <= 484]
    target_x = ship["x"]
    if enemies:
        target_x = min(enemies, key=lambda e: (e["hp"], abs(e["x"] - ship["x"])))["x"]
    dx = 0 if abs(target_x - ship["x"]) < 8 else (1 if target_x > ship["x"] else -1)
    dy = 0 if abs(HOME_Y - ship["y"]) < 8 else (1 if HOME_Y > ship["y"] else -1)

    def cost(name):
        mx, my = MOVES[name]
        return (abs(mx - dx) + abs(my - dy), list(MOVES).index(name))

    return sorted(MOVES, key=cost)


def has_second_form(state):
    return any(e["class"] == "CHig2" for e in state["lists"]["EnemyList"])


def search():
    # A depth-first search over the steering of each step, the preferred
    # moves first; a step where nothing keeps the ship is retried from
    # BACKTRACK_DEPTH steps back, and after FAILS_ALLOWED retries a ship is lost.
    plan, alternatives, fails = [], [], {}
    second = 0
    state = state_at(plan, 0)
    while True:
        step = len(plan)
        if has_second_form(state):
            second += STEP
        elif second > 0:
            break  # the boss is beaten
        if second >= SECOND_FORM_PASSES:
            break
        choices = preferred(state)
        found = None
        for move in choices:
            after = survives(plan + [move], step)
            if after is not None:
                found = (move, after)
                break
        if found:
            plan.append(found[0])
            alternatives.append(choices[choices.index(found[0]) + 1:])
            state = found[1]
        else:
            fails[step] = fails.get(step, 0) + 1
            kept = (list(plan), list(alternatives))
            resumed = False
            if fails[step] <= FAILS_ALLOWED:
                while plan and step - len(plan) < BACKTRACK_DEPTH and not resumed:
                    s = len(plan) - 1
                    plan.pop()
                    rest = alternatives.pop()
                    for i, move in enumerate(rest):
                        after = survives(plan + [move], s)
                        if after is not None:
                            plan.append(move)
                            alternatives.append(rest[i + 1:])
                            state = after
                            resumed = True
                            break
            if not resumed:
                plan, alternatives = kept
                plan.append(choices[0])
                alternatives.append([])
                state = state_at(plan, step + 1)
                print(f"pass {FIRST_STEER + step * STEP}: a ship is lost", file=sys.stderr)
        print(f"pass {FIRST_STEER + len(plan) * STEP}: score {state['score']}, "
              f"ships {state['lives']}, {len(plan)} steps", file=sys.stderr, flush=True)
    passes = FIRST_STEER + len(plan) * STEP
    with open(INPUT, "w") as f:
        f.write(script(plan, passes))


def passes_of_input():
    with open(INPUT) as f:
        for line in f:
            if line.startswith("# passes "):
                return int(line.split()[2])
    sys.exit(f"demo.py: {INPUT} names no length ('# passes N')")


def write(outdir):
    passes = passes_of_input()
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, SOURCE_DATE_EPOCH=DEMO_DATE)
        subprocess.run([shtsim(), "--frames", str(passes), "--input", INPUT,
                        "--save-replays", tmp], cwd=ROOT, env=env, check=True,
                       stdout=subprocess.DEVNULL)
        saved = sorted(n for n in os.listdir(tmp) if n.endswith(".vkr"))
        if len(saved) != 1:
            sys.exit(f"demo.py: expected one replay, shtsim saved {saved}")
        os.makedirs(outdir, exist_ok=True)
        os.replace(os.path.join(tmp, saved[0]), os.path.join(outdir, "demo.vkr"))


def main(argv):
    if len(argv) == 3 and argv[1] == "write":
        write(argv[2])
    elif len(argv) == 2 and argv[1] == "search":
        search()
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
