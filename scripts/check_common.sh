# Sourced by the check-* stages: where their builds live, and how a finding fails them.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
check_dir=${ATELIER_CHECK_DIR:-$repo/build/checks}
mkdir -p "$check_dir"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
