#!/bin/sh
# Keeps the guest model small and the guest screens speaking to it by intent. Prints the
# number of public functions and of signals that RezarViewModel declares itself (its parts'
# own functions and signals are theirs), and lists every call of a set… function of the
# model in the guest screen files (TazuRezar/Rezar); fails when the model declares more than
# 60 public functions or 20 signals (or the lower or higher ceilings given), or when a screen
# calls a setter of the model or of one of its parts.
#
#   guest-model-surface.sh <checkout> [max-functions max-signals]
set -eu
root=${1:?usage: guest-model-surface.sh <checkout> [max-functions max-signals]}
cd "$root"
header=TazuRezar/GuestFlow/RezarViewModel.h
max_functions=${2:-60}
max_signals=${3:-20}

# Declarations directly in the class (not in its nested structs), by section. A declaration
# is a function when a parenthesis comes before its first "=", "{" or ";".
counts=$(awk '
  function classify(text) {
    if (text ~ /^[[:space:]]*(Q_[A-Z_]+|enum|struct|class|using|friend|static_assert)[^A-Za-z0-9_]/) return
    if (text ~ /^[[:space:]]*template[[:space:]]*</) sub(/^[[:space:]]*template[[:space:]]*<[^>]*>/, "", text)
    head = text
    sub(/[={;].*/, "", head)
    if (head !~ /\(/) return
    if (section == "public") functions++
    else if (section == "signals") signals++
  }
  !inclass && /^class RezarViewModel[^A-Za-z0-9_]/ { inclass = 1; depth = 0 }
  !inclass { next }
  {
    line = $0
    sub(/\/\/.*/, "", line)
    if (depth == 1 && !instmt) {
      if (line ~ /^[[:space:]]*public:/) { section = "public"; next }
      if (line ~ /^[[:space:]]*(private|protected):/) { section = "private"; next }
      if (line ~ /^[[:space:]]*(Q_SIGNALS|signals):/) { section = "signals"; next }
      if (line ~ /^[[:space:]]*$/) next
      if (line ~ /^[[:space:]]*Q_[A-Z_]+(\(.*\))?[[:space:]]*$/) next
      instmt = 1; text = ""
    }
    if (instmt) text = text " " line
    opens = gsub(/\{/, "{", line); closes = gsub(/\}/, "}", line)
    depth += opens - closes
    if (instmt && depth == 1 && line ~ /[;}][[:space:]]*$/) { classify(text); instmt = 0 }
    if (depth == 0 && opens + closes > 0) exit
  }
  END { printf "%d %d\n", functions, signals }
' "$header")
functions=${counts% *}
signals=${counts#* }

# Calls like m_model.setX(…), model->setX(…), owner->setX(…), m_model().setX(…), a part's
# m_model.part().setX(…) and &RezarViewModel::setX in the screens' code.
setters=$(grep -rnE --include='*.cpp' --include='*.h' \
            '(^|[^A-Za-z0-9_])(m_|)([mM]odel|owner)(\(\))?(\.|->)([A-Za-z0-9_]+\(\)\.)?set[A-Z]|RezarViewModel::set[A-Z]' \
            TazuRezar/Rezar \
            | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)
setter_count=0
[ -z "$setters" ] || setter_count=$(printf '%s\n' "$setters" | wc -l)

echo "RezarViewModel declares $functions public functions (at most $max_functions) and $signals signals (at most $max_signals);"
echo "the guest screens call a setter of the model $setter_count times (never allowed)."
status=0
if [ "$functions" -gt "$max_functions" ] || [ "$signals" -gt "$max_signals" ]; then
  echo "The guest model grew past its limits: give the new state to the part it belongs to."
  status=1
fi
if [ -n "$setters" ]; then
  echo "Guest screens set the model's fields; call the operation of the guest's intent instead:"
  echo "$setters"
  status=1
fi
exit $status
