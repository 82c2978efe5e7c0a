# The shell's one check for a sanitizer build's report, sourced by the end-to-end scripts: the
# lines by which a report is known are those of sanitizer-report-markers.txt beside it (the C++
# tests read the same file).

sanitizer_markers="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sanitizer-report-markers.txt"

# Status 0 when the file $1 holds a sanitizer's report, 1 when it holds none, 2 when the file or
# the markers cannot be read.
sanitizer_reported() {
    local found=0
    grep -qFf "$sanitizer_markers" "$1" || found=$?
    return "$found"
}
