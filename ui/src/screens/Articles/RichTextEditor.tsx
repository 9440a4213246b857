import {
  Bold,
  Heading2,
  Heading3,
  Italic,
  Link,
  List,
  ListOrdered,
  Pilcrow,
  Redo2,
  RemoveFormatting,
  Undo2,
  Unlink,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useRef } from 'react';
import { askText } from '../../frame';
import { useLang } from '../../i18n';
import { isAllowedLink, markOutsideLinks } from './links';
import { cleanPastedHtml, sanitizeArticleHtml } from './sanitize';

type Tool = [label: string, Icon: LucideIcon, command: string, value?: string];

const TOOLS: Tool[] = [
  ['Bold', Bold, 'bold'],
  ['Italic', Italic, 'italic'],
  ['Heading 2', Heading2, 'formatBlock', 'h2'],
  ['Heading 3', Heading3, 'formatBlock', 'h3'],
  ['Paragraph', Pilcrow, 'formatBlock', 'p'],
  ['Bulleted list', List, 'insertUnorderedList'],
  ['Numbered list', ListOrdered, 'insertOrderedList'],
  ['Add link', Link, 'createLink'],
  ['Remove link', Unlink, 'unlink'],
  ['Clear formatting', RemoveFormatting, 'removeFormat'],
  ['Undo', Undo2, 'undo'],
  ['Redo', Redo2, 'redo'],
];

// The visual article editor. The HTML enters the editable area only after the article
// sanitiser, so nothing it carries runs here; the parent remounts it to load new text.
export function RichTextEditor({
  html,
  onChange,
}: {
  html: string;
  onChange: (html: string) => void;
}) {
  const { t } = useLang();
  const area = useRef<HTMLDivElement>(null);
  // The area as filled, its outside links marked: while it shows that, it holds the text it
  // was given, and clicking in and out is no edit.
  const filled = useRef<string | null>(null);
  const report = () => {
    if (!area.current) return;
    const shown = area.current.innerHTML;
    onChange(shown === filled.current ? html : shown);
  };

  // Filled once; from then on the area holds the text.
  useEffect(() => {
    if (!area.current) return;
    area.current.innerHTML = sanitizeArticleHtml(html);
    markOutsideLinks(area.current);
    filled.current = area.current.innerHTML;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const addLink = async () => {
    const selection = window.getSelection();
    const range = selection && selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
    const answer = await askText(t('Link address (https://…)'), 'https://');
    if (answer === undefined || answer.trim() === '' || answer === 'https://') return;
    // javascript:, data: and other schemes would run or load something when clicked.
    if (!isAllowedLink(answer)) return;
    area.current?.focus();
    if (range) {
      selection!.removeAllRanges();
      selection!.addRange(range);
    }
    document.execCommand('createLink', false, answer.trim());
    if (area.current) markOutsideLinks(area.current);
    report();
  };

  const run = ([, , command, value]: Tool) => {
    if (command === 'createLink') {
      void addLink();
      return;
    }
    document.execCommand(command, false, value);
    report();
  };

  return (
    <div className="rte">
      <div className="rte-toolbar" role="toolbar">
        {TOOLS.map((tool) => {
          const [label, Icon] = tool;
          return (
            <button
              key={label}
              type="button"
              className="icon-button"
              title={t(label)}
              aria-label={t(label)}
              // The button must not take the focus, or the selection it acts on is gone.
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => run(tool)}
            >
              <Icon size={16} aria-hidden />
            </button>
          );
        })}
      </div>
      <div
        ref={area}
        className="rte-area article-text"
        contentEditable
        suppressContentEditableWarning
        role="textbox"
        aria-multiline="true"
        aria-label={t('Article text')}
        tabIndex={0}
        onInput={report}
        onBlur={() => {
          if (area.current) markOutsideLinks(area.current);
          report();
        }}
        onPaste={(e) => {
          const pasted = e.clipboardData.getData('text/html');
          if (pasted === '') return;
          e.preventDefault();
          document.execCommand('insertHTML', false, cleanPastedHtml(pasted));
          report();
        }}
      />
    </div>
  );
}
