import { useLang } from '../../i18n';
import { messageOf, type Problem } from './rules';

// A finding under its field: red for an error, amber for a warning, with a button for the
// proposed fix when the field can apply it.
export function ProblemLine({
  problem,
  apply,
}: {
  problem: Problem | null;
  apply?: (value: string) => void;
}) {
  const { t } = useLang();
  if (!problem) return null;
  const error = problem.level === 'error';
  return (
    <div className={`problem-line small ${error ? 'bad' : 'amber'}`} role="alert">
      {error ? '✗ ' : '⚠ '}
      {t(messageOf(problem), problem.params)}
      {problem.fix && apply && (
        <>
          {' '}
          <button type="button" className="link-button" onClick={() => apply(problem.fix!.value)}>
            {t(problem.fix.label)}
          </button>
        </>
      )}
    </div>
  );
}
