"""Compares the corvane.base.lhs sampler with SciPy's LatinHypercube.

Run by bench/lhs_bench.sh with the path of the lhs_bench driver. For each
size both samplers build a design in this one run; both designs are scored
the same way on their unit-cube points: the squared centred L2 discrepancy of
scipy.stats.qmc.discrepancy and the smallest pairwise Euclidean distance.
Times are processor seconds (wall seconds beside them) of building the design
only. The goal per size: a discrepancy no worse and a smallest distance no
smaller than SciPy's "random-cd" design, built in less time.
"""

import subprocess
import sys
import time

import numpy as np
from scipy.spatial.distance import pdist
from scipy.stats import qmc

SIZES = [(100, 5), (100, 20), (1000, 5), (1000, 20)]


def ours(driver, n, d):
    out = subprocess.run([driver, str(n), str(d)], capture_output=True, text=True,
                         check=True).stdout.splitlines()
    _, wall, cpu = out[0].split()
    points = np.array([[float(v) for v in line.split()] for line in out[1:]])
    return points, float(cpu), float(wall)


def scipy_design(n, d, optimization):
    cpu, wall = time.process_time(), time.perf_counter()
    points = qmc.LatinHypercube(d=d, seed=0, optimization=optimization).random(n)
    return points, time.process_time() - cpu, time.perf_counter() - wall


def latin(points):
    n = len(points)
    strata = np.floor(points * n).astype(int)
    return all(sorted(strata[:, k]) == list(range(n)) for k in range(points.shape[1]))


def main():
    driver = sys.argv[1]
    print(f"SciPy {__import__('scipy').__version__}, seed 0 for both; "
          "cd = squared centred L2 discrepancy (lower is better), "
          "min dist = smallest pairwise distance (higher is better)")
    header = f"{'n':>5} {'d':>3}  {'sampler':<16} {'cpu s':>8} {'wall s':>8} " \
             f"{'cd':>12} {'min dist':>9} latin"
    print(header)
    print("-" * len(header))
    all_met = True
    for n, d in SIZES:
        rows = {
            "scipy None": scipy_design(n, d, None),
            "scipy random-cd": scipy_design(n, d, "random-cd"),
            "corvane": ours(driver, n, d),
        }
        scores = {}
        for name, (points, cpu, wall) in rows.items():
            cd = qmc.discrepancy(points, method="CD")
            dist = pdist(points).min()
            scores[name] = (cd, dist, cpu)
            print(f"{n:>5} {d:>3}  {name:<16} {cpu:>8.3f} {wall:>8.3f} {cd:>12.6g} "
                  f"{dist:>9.4f} {'yes' if latin(points) else 'NO'}")
        cd, dist, cpu = scores["corvane"]
        ref_cd, ref_dist, ref_cpu = scores["scipy random-cd"]
        met = cd <= ref_cd and dist >= ref_dist and cpu < ref_cpu
        all_met &= met
        print(f"{'':>10}  corvane / random-cd: cd x{cd / ref_cd:.3f}, "
              f"min dist x{dist / ref_dist:.3f}, time x{cpu / ref_cpu:.3f}"
              f"  -> goal {'met' if met else 'NOT met'}")
    print("all goals met" if all_met else "some goal NOT met")


if __name__ == "__main__":
    main()
