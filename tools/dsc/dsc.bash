# bash completion for dsc: commands, each command's flags, and file arguments
# (source files, EpisodeJSON, mapping files and directories).

# Offers directories and the files whose names end in one of the given
# suffixes (any file when none is given).
_dsc_files() {
  local cur=$1 suffix
  shift
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  if [[ $# -eq 0 ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -d -- "$cur"))
  for suffix in "$@"; do
    COMPREPLY+=($(compgen -f -X "!*$suffix" -- "$cur"))
  done
}

_dsc() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    COMPREPLY=($(compgen -W "compile decompile validate fix graph stats check lsp version" -- "$cur"))
    return
  fi
  local command=${COMP_WORDS[1]} flags
  case $command in
    compile) flags="--assets -o -j" ;;
    decompile) flags="-o" ;;
    validate) flags="--assets" ;;
    fix) flags="-o --check" ;;
    graph) flags="--format --level --coverage -o" ;;
    stats) flags="--format --wpm -o" ;;
    check) flags="--assets --format --strict" ;;
    lsp) flags="--stdio" ;;
    *) return ;;
  esac
  case $prev in
    --format)
      case $command in
        graph) COMPREPLY=($(compgen -W "dot mermaid json" -- "$cur")) ;;
        stats) COMPREPLY=($(compgen -W "text json csv" -- "$cur")) ;;
        check) COMPREPLY=($(compgen -W "text json sarif" -- "$cur")) ;;
      esac
      return
      ;;
    --level)
      COMPREPLY=($(compgen -W "episodes choices" -- "$cur"))
      return
      ;;
    --wpm | -j)
      return
      ;;
    --coverage)
      _dsc_files "$cur" .json
      return
      ;;
    --assets)
      _dsc_files "$cur" .json
      return
      ;;
    -o)
      if [[ $command == decompile ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
      else
        _dsc_files "$cur"
      fi
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$flags" -- "$cur"))
    return
  fi
  case $command in
    decompile) _dsc_files "$cur" .json ;;
    graph | stats) _dsc_files "$cur" .ds .ds.md .json ;;
    *) _dsc_files "$cur" .ds .ds.md ;;
  esac
}

complete -F _dsc dsc
