export { DayChart, type DaySeries } from './DayChart';
export { Switch } from './Switch';
export { TemplatePicker } from './TemplatePicker';
export { FilePicker } from './FilePicker';
