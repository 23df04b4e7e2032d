"""The results as markdown tables: the lowest values, and their ratios to plain Python and the floor."""

from timed import FLOOR, PLAIN


def _ratio(value, base):
    return f"{value / base:.2f}" if base else "—"


def markdown(title, unit, rows):
    """One table; `rows` are (vellum, label, {measure: (lowest, median)}) in `unit`."""
    lines = [
        f"### {title}",
        "",
        f"| vellum | path | measured | {unit}, lowest | median | vs plain Python | vs floor |",
        "|---|---|---|--:|--:|--:|--:|",
    ]
    for vellum, label, values in rows:
        plain = values[PLAIN][0]
        floor = values[FLOOR][0] if FLOOR in values else None
        for index, (measure, (lowest, median)) in enumerate(values.items()):
            shown_vellum, shown_label = (vellum, label) if index == 0 else ("", "")
            lines.append(f"| {shown_vellum} | {shown_label} | {measure} | {lowest:,.0f} | {median:,.0f} "
                         f"| {_ratio(lowest, plain)} | {_ratio(lowest, floor)} |")
    return "\n".join(lines) + "\n"
