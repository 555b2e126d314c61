# bash completion for talewick-eval: commands, the session subcommands, each
# command's flags, and file arguments (stories, mappings, output files and
# session directories).

# Offers directories and the files whose names end in one of the given
# suffixes (any file when none is given).
_talewick_eval_files() {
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

_talewick_eval() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [[ $COMP_CWORD -eq 1 ]]; then
    COMPREPLY=($(compgen -W "play session explore compat version help" -- "$cur"))
    return
  fi
  local command=${COMP_WORDS[1]} flags
  case $command in
    play)
      flags="--assets --attr --dsc --episode --format --receipt --seed --start --stop-after-episode --trace"
      ;;
    explore)
      flags="--assets --attr --dsc --episode --fail-on --jobs --max-states --mode --policy --report --runs --seed --start --time-limit"
      ;;
    compat)
      flags="--assets --dsc --format --migrate --session-dir --trace"
      ;;
    session)
      if [[ $COMP_CWORD -eq 2 ]]; then
        COMPREPLY=($(compgen -W "start step show" -- "$cur"))
        return
      fi
      case ${COMP_WORDS[2]} in
        start) flags="--assets --attr --dsc --episode --format --seed --session-dir --start" ;;
        step | show) flags="--format --session-dir" ;;
        *) return ;;
      esac
      ;;
    *) return ;;
  esac
  case $prev in
    --assets)
      _talewick_eval_files "$cur" .json
      return
      ;;
    --episode)
      _talewick_eval_files "$cur" .json .ds .ds.md
      return
      ;;
    --format)
      COMPREPLY=($(compgen -W "text json" -- "$cur"))
      return
      ;;
    --mode)
      COMPREPLY=($(compgen -W "random exhaustive" -- "$cur"))
      return
      ;;
    --policy)
      COMPREPLY=($(compgen -W "uniform least-used" -- "$cur"))
      return
      ;;
    --fail-on)
      COMPREPLY=($(compgen -W "unreached error never-succeeds never-fails" -- "$cur"))
      return
      ;;
    --jobs | --runs | --max-states | --time-limit)
      return
      ;;
    --trace)
      # compat reads a trace that play wrote.
      if [[ $command == compat ]]; then
        _talewick_eval_files "$cur" .json
      else
        _talewick_eval_files "$cur"
      fi
      return
      ;;
    --receipt | --report)
      _talewick_eval_files "$cur"
      return
      ;;
    --dsc)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -c -- "$cur"))
      return
      ;;
    --session-dir)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return
      ;;
    --seed | --start | --stop-after-episode | --attr)
      return
      ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$flags" -- "$cur"))
    return
  fi
  # session step takes a response, not a file; session show takes nothing.
  if [[ $command == session && ${COMP_WORDS[2]} != start ]]; then
    return
  fi
  _talewick_eval_files "$cur" .json .ds .ds.md
}

complete -F _talewick_eval talewick-eval
