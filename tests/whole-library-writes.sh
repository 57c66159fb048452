#!/bin/sh
# Fails when a source file of the application, outside the store, puts a whole library in
# place (RezarStore::setLibrary). A library comes in whole only through the store's loading,
# sign-in and account switch, and through the booth tour's driver (App/BoothTour.cpp); every
# other change of the library is a named store operation or a binding, so that each rule
# about the library is written once, in the store.
#
#   whole-library-writes.sh <checkout>     (lists the offending lines and exits 1)
set -eu
root=${1:?usage: whole-library-writes.sh <checkout>}
cd "$root"
found=$(grep -rnE --include='*.cpp' --include='*.h' 'setLibrary[[:space:]]*\(' TazuRezar \
          | grep -vE '^TazuRezar/Store/|^TazuRezar/App/BoothTour\.cpp:' \
          | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)
if [ -n "$found" ]; then
  echo "A whole library is put in place outside the store's loading, sign-in and account switch"
  echo "and the tour driver; change it through a named store operation or a binding instead:"
  echo "$found"
  exit 1
fi
echo "The library is put in place whole only by the store and the tour driver."
