# Sourced by the scripts: a virtual environment with atelier built and installed from this tree.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
venv=${ATELIER_VENV:-$repo/.venv}
python=${ATELIER_PYTHON:-$(command -v python3.11 || command -v python3)}
if [ ! -x "$venv/bin/python" ]; then
    "$python" -m venv "$venv"
fi
"$venv/bin/python" -m pip install --quiet --upgrade pip
echo "building atelier and qddochandler.so from $repo into $venv (about 15 s)"
"$venv/bin/python" -m pip install --quiet "$repo" "$@"
