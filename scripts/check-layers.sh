#!/usr/bin/env bash
# Dependencies point one way: platform <- core <- data <- comm <- views <- app.
# A file in one of these folders may include headers only from its own folder and the folders
# to its left (window classes in forms/ folders follow the same rule). Prints every include
# that points the other way and fails when there is one. Checks the tree given (default: this
# repository).
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
layers=(platform core data comm views app)
rank() {
  local i
  for i in "${!layers[@]}"; do
    [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}
bad=0
for layer in "${layers[@]}"; do
  [[ -d $layer ]] || continue
  own=$(rank "$layer")
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(sed -E 's/^[^"]*#[[:space:]]*include[[:space:]]*"([a-z]+)\/.*/\1/' <<<"$rest")
    r=$(rank "$target")
    if ((r > own)); then
      echo "layering: $file:$line includes a header of $target/ (only ${layers[*]:0:own+1} allowed)" >&2
      bad=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "$layer" \
             --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' || true)
done
if ((bad)); then
  echo "layering check failed" >&2
  exit 1
fi
echo "layering check passed"
