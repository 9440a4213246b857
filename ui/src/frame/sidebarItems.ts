import {
  CalendarDays,
  ChartColumn,
  FileText,
  Globe,
  LayoutDashboard,
  LayoutTemplate,
  Library,
  Lightbulb,
  ListChecks,
  Network,
  Package,
  Plug,
  Search,
  Settings,
  ShoppingBag,
  Sparkles,
  Tags,
  Workflow,
  type LucideIcon,
} from 'lucide-react';

export type SidebarId =
  | 'dashboard'
  | 'sites'
  | 'categories'
  | 'topics'
  | 'clusters'
  | 'templates'
  | 'queue'
  | 'agenda'
  | 'research'
  | 'products'
  | 'affiliate'
  | 'analytics'
  | 'articles'
  | 'pipeline'
  | 'learning'
  | 'style'
  | 'integrations'
  | 'settings';

// `updates` has no sidebar entry: the update badge leads there.
export type ScreenId = SidebarId | 'updates';

export interface SidebarItem {
  id: SidebarId;
  label: string;
  icon: LucideIcon;
}

export const sidebarItems: readonly SidebarItem[] = [
  { id: 'dashboard', label: 'Dashboard', icon: LayoutDashboard },
  { id: 'sites', label: 'Sites', icon: Globe },
  { id: 'categories', label: 'Categories', icon: Tags },
  { id: 'topics', label: 'Topics', icon: Lightbulb },
  { id: 'clusters', label: 'Clusters', icon: Network },
  { id: 'templates', label: 'Article templates', icon: LayoutTemplate },
  { id: 'queue', label: 'Content queue', icon: ListChecks },
  { id: 'agenda', label: 'Content agenda', icon: CalendarDays },
  { id: 'research', label: 'Keyword research', icon: Search },
  { id: 'products', label: 'Product pages', icon: Package },
  { id: 'affiliate', label: 'Affiliate import', icon: ShoppingBag },
  { id: 'analytics', label: 'Analytics', icon: ChartColumn },
  { id: 'articles', label: 'Articles', icon: FileText },
  { id: 'pipeline', label: 'Pipeline', icon: Workflow },
  { id: 'learning', label: 'Learned rules', icon: Sparkles },
  { id: 'style', label: 'Library', icon: Library },
  { id: 'integrations', label: 'Integrations', icon: Plug },
  { id: 'settings', label: 'Settings', icon: Settings },
];
