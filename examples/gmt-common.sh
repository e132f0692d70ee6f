# Helpers shared by draw-grid and draw-change; sourced, not run.
# Drawing uses GMT (Debian package gmt) and Ghostscript, which GMT needs for PNG output.

examples_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Installs GMT and Ghostscript from Debian's packages when either is missing.
ensure_gmt() {
    local missing=()
    command -v gmt >/dev/null 2>&1 || missing+=(gmt)
    command -v gs >/dev/null 2>&1 || missing+=(ghostscript)
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing ${missing[*]} from Debian's packages..." >&2
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >&2
}

# Makes a scratch directory for GMT's session and intermediate files, removed on exit.
make_workdir() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    export GMT_TMPDIR="$work"
    export GMT_SESSION_NAME="draw$$"
}

# Prints "-Rwest/east/south/north -Inx+n/ny+n" for an xyz file of a regular grid.
region_and_size() {
    awk '
    NR == 1 { w = e = $1; s = n = $2 }
    { if ($1 < w) w = $1; if ($1 > e) e = $1; if ($2 < s) s = $2; if ($2 > n) n = $2
      if (!($1 in xs)) { xs[$1]; nx++ }
      if (!($2 in ys)) { ys[$2]; ny++ } }
    END {
        if (nx < 2 || ny < 2) { print "a map needs at least 2 columns and 2 rows" > "/dev/stderr"; exit 1 }
        printf "-R%s/%s/%s/%s -I%d+n/%d+n\n", w, e, s, n, nx, ny
    }' "$1"
}

# Writes the colour table for depths: land (depth 0 and below) in light greys, which the
# relief shading darkens towards brown; water in blues that darken with depth.
write_depth_cpt() {
    cat >"$1" <<'EOF'
# depth in metres: negative is land height
-3000	110/110/110	-1000	170/170/170
-1000	170/170/170	-200	205/205/205
-200	205/205/205	0.001	228/226/220
0.001	195/228/250	20	160/208/240
20	160/208/240	100	110/170/225
100	110/170/225	300	50/110/190
300	50/110/190	1500	15/35/105
B	110/110/110
F	15/35/105
N	255/255/255
EOF
}
