"""The results as a bar chart: time per row, and atelier's ratios to plain Python and the floor."""

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from timed import ATELIER, FLOOR, PLAIN  # noqa: E402

_COLOURS = {ATELIER: "tab:blue", PLAIN: "tab:orange", FLOOR: "tab:green"}
_BAR = 0.27


def _bars(axes, rows, offset, value_of, has, **style):
    places = [index + offset for index, (_, _, values) in enumerate(rows) if has(values)]
    heights = [value_of(values) for _, _, values in rows if has(values)]
    return axes.barh(places, heights, _BAR, **style)


def _times(axes, rows, unit, log):
    for offset, measure in zip((-_BAR, 0, _BAR), (ATELIER, PLAIN, FLOOR)):
        bars = _bars(axes, rows, offset, lambda values: values[measure][0],
                     lambda values: measure in values, color=_COLOURS[measure], label=measure)
        axes.bar_label(bars, fmt="{:,.0f}", padding=2, fontsize=7)
    if log:
        axes.set_xscale("log")
    axes.set_xlabel(f"{unit}, lowest value" + (" (log scale)" if log else ""))


def _ratios(axes, rows):
    for offset, base in ((-_BAR / 2, PLAIN), (_BAR / 2, FLOOR)):
        bars = _bars(axes, rows, offset, lambda values: values[ATELIER][0] / values[base][0],
                     lambda values: base in values, color=_COLOURS[base], label=f"atelier / {base}")
        axes.bar_label(bars, fmt="{:.2f}", padding=2, fontsize=7)
    axes.axvline(1.0, color="black", linewidth=0.8)
    axes.set_xlim(0, 1.5)
    axes.set_xlabel("atelier's ratio")


def draw(call_rows, import_rows, path):
    figure, grid = plt.subplots(
        2, 2, figsize=(14, 10), width_ratios=(3, 2),
        height_ratios=(len(call_rows), len(import_rows) + 0.6), layout="constrained")
    for (times_axes, ratio_axes), rows, unit, log in ((grid[0], call_rows, "ns per call", True),
                                                      (grid[1], import_rows, "µs per import", False)):
        _times(times_axes, rows, unit, log)
        _ratios(ratio_axes, rows)
        labels = [f"{label}\n{vellum} vellum" for vellum, label, _ in rows]
        times_axes.set_yticks(range(len(rows)), labels, fontsize=8)
        ratio_axes.set_yticks(range(len(rows)), [""] * len(rows))
        for axes in (times_axes, ratio_axes):
            axes.invert_yaxis()
    for axes in grid[0]:
        axes.legend(loc="lower left", bbox_to_anchor=(0, 1.0), ncol=3, fontsize=8, frameon=False)
    figure.suptitle("What the bridge costs: atelier against plain Python and the floor")
    figure.savefig(path, dpi=110)
    plt.close(figure)
