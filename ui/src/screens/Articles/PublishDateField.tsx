import { CalendarDateTime, getLocalTimeZone } from '@internationalized/date';
import { CalendarDays } from 'lucide-react';
import { useMemo, useState, type SyntheticEvent } from 'react';
import {
  Button,
  Calendar,
  CalendarCell,
  CalendarGrid,
  DateInput,
  DatePicker,
  DateSegment,
  Dialog,
  Group,
  Heading,
  I18nProvider,
  Label,
  Popover,
} from 'react-aria-components';
// A date typed in part is no value the article's form can hold: the field asks for it itself.
// eslint-disable-next-line quillory/form-pattern
import { LOCALES, useUnsavedChanges } from '../../frame';
import { useLang } from '../../i18n';
import { fromLocalValue, toLocalValue } from './article';

// The dates the core stores; a half-emptied year (0002) shows as invalid before it is refused.
const EARLIEST = new CalendarDateTime(2000, 1, 1);
const LATEST = new CalendarDateTime(9999, 12, 31, 23, 59);

// The publish date as a local date and time, in minutes. The browser's own field takes its
// order and placeholders from the browser's locale; this one, its calendar included, speaks
// the interface language.
export function PublishDateField({
  label,
  value,
  onChange,
}: {
  label: string;
  value: string | null | undefined;
  onChange: (publishAt: string | null) => void;
}) {
  const { lang } = useLang();
  const zone = getLocalTimeZone();
  // The field starts over from its value whenever it gets another object: one per stored time
  // keeps a half-cleared date as the user left it while the editor draws again.
  const shown = useMemo(() => toLocalValue(value, zone), [value, zone]);
  // A date typed in part (a day and a month, no year yet) is no value the form can hold, yet
  // it is work of the user's: leaving asks while some parts are typed and others are not.
  const [partial, setPartial] = useState(false);
  useUnsavedChanges(partial);
  const look = (e: SyntheticEvent<HTMLElement>) => {
    const parts = [...e.currentTarget.querySelectorAll('[role="spinbutton"]')];
    const empty = parts.filter((p) => p.hasAttribute('data-placeholder')).length;
    setPartial(empty > 0 && empty < parts.length);
  };
  return (
    <I18nProvider locale={LOCALES[lang]}>
      <DatePicker
        className="field date-field"
        value={shown}
        minValue={EARLIEST}
        maxValue={LATEST}
        granularity="minute"
        hourCycle={24}
        shouldForceLeadingZeros
        onChange={(next) => onChange(fromLocalValue(next, zone))}
      >
        <Label className="field-label">{label}</Label>
        <Group className="date-field-box" onKeyUpCapture={look} onBlurCapture={look}>
          <DateInput className="date-field-input">
            {(segment) => <DateSegment segment={segment} className="date-field-segment" />}
          </DateInput>
          <Button className="icon-button date-field-button">
            <CalendarDays size={16} aria-hidden="true" />
          </Button>
        </Group>
        <Popover className="date-field-popover" placement="bottom end">
          <Dialog className="date-field-dialog">
            <Calendar>
              <header className="date-field-head">
                <Button slot="previous" className="icon-button">
                  ‹
                </Button>
                <Heading className="date-field-month" />
                <Button slot="next" className="icon-button">
                  ›
                </Button>
              </header>
              <CalendarGrid className="date-field-grid">
                {(date) => <CalendarCell date={date} className="date-field-day" />}
              </CalendarGrid>
            </Calendar>
          </Dialog>
        </Popover>
      </DatePicker>
    </I18nProvider>
  );
}
