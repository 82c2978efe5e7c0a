#!/usr/bin/env bash
# Prints the size of each file of the built page (build-web/site/, or the folder named first)
# as served plain, gzip-compressed (-9) and brotli-compressed (-q 11), in bytes, and the totals.
# Where the build wrote a file's precompressed copies (FILE.gz, FILE.br) their sizes are given,
# since a host serves those; the copies are not listed as files of their own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
site="${1:-$root/build-web/site}"
cd "$site"
printf '%-32s %10s %10s %10s\n' file plain gzip brotli
total_plain=0 total_gzip=0 total_brotli=0
while IFS= read -r file; do
    plain=$(stat -c %s "$file")
    gz=$(if [ -f "$file.gz" ]; then stat -c %s "$file.gz"; else gzip -9 -c "$file" | wc -c; fi)
    br=$(if [ -f "$file.br" ]; then stat -c %s "$file.br"; else brotli -q 11 -c "$file" | wc -c; fi)
    printf '%-32s %10d %10d %10d\n' "$file" "$plain" "$gz" "$br"
    total_plain=$((total_plain + plain))
    total_gzip=$((total_gzip + gz))
    total_brotli=$((total_brotli + br))
done < <(find . -type f ! -name '*.gz' ! -name '*.br' | sed 's|^\./||' | sort)
printf '%-32s %10d %10d %10d\n' total "$total_plain" "$total_gzip" "$total_brotli"
