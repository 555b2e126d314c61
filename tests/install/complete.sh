# Run as: bash --norc --noprofile -i complete.sh COMPLETION_FILE LINE
# Loads a completion file into an interactive shell and completes the last
# word of LINE as bash would on <TAB> (a LINE ending in a space completes a
# new, empty word). Prints "interactive" when the shell is, the program's
# `complete -p` line, then the candidates sorted, one a line.
set -u
[[ $- == *i* ]] && echo interactive
source "$1" || exit 1
line=$2
read -ra words <<<"$line"
if [[ -z $line || $line == *' ' ]]; then
  words+=("")
fi
program=${words[0]}
registration=$(complete -p "$program") || exit 1
echo "$registration"
function=$(sed -n 's/.* -F \([^ ]*\) .*/\1/p' <<<"$registration")
COMP_WORDS=("${words[@]}")
COMP_CWORD=$((${#words[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
COMPREPLY=()
"$function" "$program" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
if [[ ${#COMPREPLY[@]} -gt 0 ]]; then
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort -u
fi
